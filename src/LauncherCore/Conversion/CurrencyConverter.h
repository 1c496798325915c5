#pragma once

#include "LauncherCore/Conversion/CurrencyError.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
template <class T>
class QPromise;

// Converts between currencies with exchange rates fetched over HTTP ("<service>/latest?from=USD",
// answered with a JSON object whose "rates" member maps codes to units per one base unit) and kept
// in memory for 12 hours per base currency.
//
// The converter's state belongs to the thread it lives in: `convert` may be called from any
// thread, its work runs in that thread, and the returned future is fulfilled there. Cancelling the
// future aborts the request.
class CurrencyConverter : public QObject {
    Q_OBJECT
public:
    using Result = std::expected<double, CurrencyError>;
    using Rates = QHash<QString, double>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The public exchange-rate service (European Central Bank reference rates).
    static constexpr QStringView serviceUrl = u"https://api.frankfurter.app";
    static constexpr std::chrono::hours cacheLifetime { 12 };
    static constexpr std::chrono::seconds transferTimeout { 15 };
    // A rates answer is a few kilobytes; anything far larger is not one.
    static constexpr qint64 maximumResponseBytes = 1024 * 1024;

    struct Options {
        QUrl service = QUrl(serviceUrl.toString());
        std::chrono::milliseconds timeout = transferTimeout;
        Clock clock = [] { return std::chrono::steady_clock::now(); };
    };

    // `session` may be null: the converter then makes its own. A given session must outlive it.
    explicit CurrencyConverter(QNetworkAccessManager* session = nullptr, QObject* parent = nullptr);
    CurrencyConverter(QNetworkAccessManager* session, Options options, QObject* parent = nullptr);
    ~CurrencyConverter() override;

    // The process-wide converter over the real service; create it first in the main thread.
    static CurrencyConverter& shared();

    // The 31 known currency codes, lower case.
    static const QStringList& codes();
    // The lower-case code a word names (a code or an alias such as "$", "euro", "pound sterling").
    static std::optional<QString> code(QStringView word);

    // `amount` of `from` in `to` (codes in any case). Equal codes answer at once without a request.
    QFuture<Result> convert(double amount, const QString& from, const QString& to);

private:
    using RatesResult = std::expected<Rates, CurrencyError>;
    struct CacheEntry {
        std::chrono::steady_clock::time_point fetched;
        Rates rates;
    };

    void start(double amount, const QString& from, const QString& to, std::shared_ptr<QPromise<Result>> promise);
    void rates(const QString& base, const std::shared_ptr<QPromise<Result>>& promise,
               std::function<void(RatesResult)> done);

    QNetworkAccessManager* m_session;
    Options m_options;
    QHash<QString, CacheEntry> m_cache;
};
