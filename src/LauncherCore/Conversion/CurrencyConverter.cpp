/*
 * Converts amounts between currencies with rates fetched over HTTP and cached per base currency. A
 * call to convert returns a future at once and moves the work to the converter's own thread, where
 * start asks rates for the base's table and multiplies. The cache and the requests are touched on
 * that thread alone, so they have no lock. A request can end by answer, deadline, size limit or
 * cancellation, and each of these passes through the one finished handler, which reports to the
 * caller's promise.
 */
#include "LauncherCore/Conversion/CurrencyConverter.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace {

// Keys are lower case because code() lowers the word before looking here.
const QHash<QString, QString>& aliases()
{
    static const QHash<QString, QString> table {
        { QStringLiteral("$"), QStringLiteral("usd") },
        { QStringLiteral("dollar"), QStringLiteral("usd") },
        { QStringLiteral("dollars"), QStringLiteral("usd") },
        { QStringLiteral("€"), QStringLiteral("eur") },
        { QStringLiteral("euro"), QStringLiteral("eur") },
        { QStringLiteral("euros"), QStringLiteral("eur") },
        { QStringLiteral("£"), QStringLiteral("gbp") },
        { QStringLiteral("pound sterling"), QStringLiteral("gbp") },
        { QStringLiteral("₹"), QStringLiteral("inr") },
        { QStringLiteral("rupee"), QStringLiteral("inr") },
        { QStringLiteral("rupees"), QStringLiteral("inr") },
        { QStringLiteral("¥"), QStringLiteral("jpy") },
        { QStringLiteral("yen"), QStringLiteral("jpy") },
    };
    return table;
}

// A cancelled promise takes no result but is still finished, so that whoever waits on its future
// is released.
template <class T>
void finish(QPromise<T>& promise, T result)
{
    if (!promise.isCanceled())
        promise.addResult(std::move(result));
    promise.finish();
}

// Only an answer for the base asked, per one unit of it, with positive finite rates is taken: any
// other would give a wrong sum and stay cached for hours.
std::expected<CurrencyConverter::Rates, CurrencyError> decodeRates(const QByteArray& body, const QString& base)
{
    // One bad entry refuses the whole answer, so a table is never cached in part.
    const auto failure = [](const QString& why) { return std::unexpected(CurrencyError { CurrencyError::Kind::decoding, why }); };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return failure(error.errorString());
    if (!document.isObject())
        return failure(QStringLiteral("the answer is not a JSON object"));
    const QJsonObject answer = document.object();
    const QJsonValue answerBase = answer.value(QLatin1String("base"));
    // An answer that leaves the base out is accepted; one that names it must match, in either
    // case.
    if (!answerBase.isUndefined() && answerBase.toString().compare(base, Qt::CaseInsensitive) != 0)
        return failure(QStringLiteral("the answer is for another currency than %1").arg(base));
    const QJsonValue amount = answer.value(QLatin1String("amount"));
    // The default of 0 makes an amount that is not a number fail as well, even the string "1".
    if (!amount.isUndefined() && amount.toDouble(0) != 1.0)
        return failure(QStringLiteral("the answer is not per one %1").arg(base));
    const QJsonValue rates = answer.value(QLatin1String("rates"));
    if (!rates.isObject())
        return failure(QStringLiteral("the answer has no \"rates\" object"));
    CurrencyConverter::Rates decoded;
    const QJsonObject object = rates.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble())
            return failure(QStringLiteral("the rate of %1 is not a number").arg(it.key()));
        const double rate = it.value().toDouble();
        if (!std::isfinite(rate) || rate <= 0)
            return failure(QStringLiteral("the rate of %1 is not a positive number").arg(it.key()));
        // Keys stay as the service spells them, and start() looks them up in upper case.
        decoded.insert(it.key(), rate);
    }
    return decoded;
}

} // namespace

CurrencyConverter::CurrencyConverter(QNetworkAccessManager* session, QObject* parent)
    : CurrencyConverter(session, Options {}, parent)
{
}

// A session passed in keeps its owner; one made here is a child and goes with the converter.
CurrencyConverter::CurrencyConverter(QNetworkAccessManager* session, Options options, QObject* parent)
    : QObject(parent)
    , m_session(session ? session : new QNetworkAccessManager(this))
    , m_options(std::move(options))
{
    // A steady clock keeps the age of cached rates right when the system time is changed.
    if (!m_options.clock)
        m_options.clock = [] { return std::chrono::steady_clock::now(); };
}

CurrencyConverter::~CurrencyConverter() = default;

// The converter lives in the thread that calls this first, and lookups queued from other threads
// need that thread's event loop.
CurrencyConverter& CurrencyConverter::shared()
{
    // Kept for the life of the process: a lookup may still be running when it ends.
    static CurrencyConverter* const instance = new CurrencyConverter();
    return *instance;
}

const QStringList& CurrencyConverter::codes()
{
    static const QStringList table {
        QStringLiteral("usd"), QStringLiteral("eur"), QStringLiteral("gbp"), QStringLiteral("inr"), QStringLiteral("jpy"),
        QStringLiteral("aud"), QStringLiteral("cad"), QStringLiteral("chf"), QStringLiteral("cny"), QStringLiteral("hkd"),
        QStringLiteral("sgd"), QStringLiteral("sek"), QStringLiteral("nok"), QStringLiteral("dkk"), QStringLiteral("nzd"),
        QStringLiteral("krw"), QStringLiteral("brl"), QStringLiteral("mxn"), QStringLiteral("zar"), QStringLiteral("try"),
        QStringLiteral("pln"), QStringLiteral("czk"), QStringLiteral("huf"), QStringLiteral("ils"), QStringLiteral("idr"),
        QStringLiteral("myr"), QStringLiteral("php"), QStringLiteral("thb"), QStringLiteral("ron"), QStringLiteral("isk"),
        QStringLiteral("bgn"),
    };
    return table;
}

// Gives the lower-case code for a code or an alias: "USD" and "Dollars" both give "usd". Codes are
// tried first.
std::optional<QString> CurrencyConverter::code(QStringView word)
{
    const QString lowered = word.toString().toLower();
    if (codes().contains(lowered))
        return lowered;
    const auto alias = aliases().constFind(lowered);
    if (alias != aliases().cend())
        return alias.value();
    return std::nullopt;
}

QFuture<CurrencyConverter::Result> CurrencyConverter::convert(double amount, const QString& from, const QString& to)
{
    // Shared because QPromise cannot be copied, while the callbacks that hold it are stored in
    // std::function, which needs copyable ones.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    // Started before the future is handed out, so the caller sees it running even while the work
    // is still queued.
    promise->start();
    if (QThread::currentThread() == thread()) {
        start(amount, from, to, std::move(promise));
    } else {
        QMetaObject::invokeMethod(
            this, [this, amount, from, to, promise] { start(amount, from, to, promise); }, Qt::QueuedConnection);
    }
    return future;
}

void CurrencyConverter::start(double amount, const QString& from, const QString& to,
                              std::shared_ptr<QPromise<Result>> promise)
{
    const QString source = from.toUpper();
    const QString target = to.toUpper();
    // Equal codes need no rate: 5 from "usd" to "USD" gives 5 without a request.
    if (source == target) {
        finish(*promise, Result(amount));
        return;
    }
    // The table is per one unit of the source, so 10 at a rate of 0.9 gives 9. The callback may
    // run before rates() returns, when the table is cached.
    rates(source, promise, [promise, amount, target](RatesResult rates) {
        if (!rates) {
            finish(*promise, Result(std::unexpected(rates.error())));
            return;
        }
        const auto rate = rates->constFind(target);
        // The error carries the code that had no rate.
        if (rate == rates->cend()) {
            finish(*promise, Result(std::unexpected(CurrencyError { CurrencyError::Kind::cannotParseResponse, target })));
            return;
        }
        // A rate so large that the amount overflows is no answer to show.
        const double converted = amount * rate.value();
        if (!std::isfinite(converted)) {
            finish(*promise, Result(std::unexpected(CurrencyError { CurrencyError::Kind::cannotParseResponse, target })));
            return;
        }
        finish(*promise, Result(converted));
    });
}

// Calls `done` once with the table for `base`: at once for a cached table or a cancelled promise,
// otherwise when the reply finishes. `promise` serves only to notice cancellation; its result is
// left to `done`.
void CurrencyConverter::rates(const QString& base, const std::shared_ptr<QPromise<Result>>& promise,
                              std::function<void(RatesResult)> done)
{
    const auto cached = m_cache.constFind(base);
    // One entry serves every target of its base. An expired one stays until a good answer replaces
    // it, but is not used.
    if (cached != m_cache.cend() && m_options.clock() - cached->fetched < cacheLifetime) {
        done(cached->rates);
        return;
    }
    // Checked after the cache and before the request, so a lookup cancelled while queued sends
    // nothing.
    if (promise->isCanceled()) {
        done(std::unexpected(CurrencyError { CurrencyError::Kind::cancelled, {} }));
        return;
    }

    QUrl url = m_options.service;
    QString path = url.path();
    // A service path of "/v1/" becomes "/v1/latest", without a doubled slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/latest"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), base);
    url.setQuery(query);

    QNetworkReply* const reply = m_session->get(QNetworkRequest(url));
    reply->setParent(this); // a converter that goes away takes its requests with it

    enum class Stop { none, timedOut, tooLarge, cancelled };
    // Shared by the handlers below, which outlive this call.
    auto stop = std::make_shared<Stop>(Stop::none);
    const auto abortWith = [reply, stop](Stop why) {
        // The first reason stands. It has to be set before abort(), which emits finished, where
        // the reason is read.
        if (*stop == Stop::none)
            *stop = why;
        reply->abort();
    };

    // One deadline for the whole answer, so a service that hangs or trickles still ends.
    auto* const deadline = new QTimer(reply);
    // As a child of the reply, the timer goes when the reply does.
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [abortWith] { abortWith(Stop::timedOut); });
    deadline->start(m_options.timeout);

    // Counts the bytes that really arrived and ignores the announced total. An answer of exactly
    // the maximum still passes.
    connect(reply, &QNetworkReply::downloadProgress, reply, [abortWith](qint64 received, qint64) {
        if (received > maximumResponseBytes)
            abortWith(Stop::tooLarge);
    });

    auto* const watcher = new QFutureWatcher<Result>(reply);
    // Connected before setFuture, so a cancellation arriving in between is not missed.
    connect(watcher, &QFutureWatcherBase::canceled, reply, [abortWith] { abortWith(Stop::cancelled); });
    watcher->setFuture(promise->future());

    connect(reply, &QNetworkReply::finished, this, [this, reply, stop, base, done = std::move(done)] {
        // Deleted later because the reply is still emitting this signal; its timer and watcher go
        // with it.
        reply->deleteLater();
        const auto fail = [&](CurrencyError::Kind kind, QString detail = {}) {
            done(std::unexpected(CurrencyError { kind, std::move(detail) }));
        };
        // Looked at before the reply's own error, since an aborted reply also carries one and
        // would pass for a network failure.
        switch (*stop) {
        case Stop::timedOut:
            return fail(CurrencyError::Kind::timedOut);
        case Stop::tooLarge:
            return fail(CurrencyError::Kind::decoding, QStringLiteral("the answer is too large"));
        case Stop::cancelled:
            return fail(CurrencyError::Kind::cancelled);
        case Stop::none:
            break;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer came, as when the host cannot be reached.
        if (!status.isValid()) {
            if (reply->error() != QNetworkReply::NoError)
                return fail(CurrencyError::Kind::network, reply->errorString());
            return fail(CurrencyError::Kind::badServerResponse);
        }
        // Comes before the error check below because Qt reports a status such as 404 as an error
        // too; this way it is told as "status 404".
        if (status.toInt() != 200)
            return fail(CurrencyError::Kind::badServerResponse, QStringLiteral("status %1").arg(status.toInt()));
        // A status of 200 can still come with an error, when the connection breaks during the
        // body.
        if (reply->error() != QNetworkReply::NoError)
            return fail(CurrencyError::Kind::network, reply->errorString());

        RatesResult rates = decodeRates(reply->readAll(), base);
        // Failures are not cached, so the next lookup asks again. The age counts from the answer's
        // arrival, not from the request.
        if (rates)
            m_cache.insert(base, CacheEntry { m_options.clock(), *rates });
        done(std::move(rates));
    });
}
