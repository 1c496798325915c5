#pragma once

#include "LauncherCore/Conversion/CurrencyConverter.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

class LauncherClock;

// The currency answer of the root search: the rate is asked for once typing has paused, a new
// text drops the lookup of the one before, and a failed lookup leaves no answer.
class CurrencyLookup : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QString query; // the trimmed text it answers
        double amount = 0;
        QString from;
        QString to;
        double converted = 0;
    };

    CurrencyLookup(LauncherClock& clock, CurrencyConverter& converter, QObject* parent = nullptr);
    ~CurrencyLookup() override;

    // The last answer, when it was for this text.
    std::optional<Answer> answer(const QString& trimmedQuery) const;
    // Starts a lookup for the text, unless one for the same text is under way.
    void lookUp(const QString& trimmedQuery, double amount, const QString& from, const QString& to);

signals:
    void answered(const QString& trimmedQuery);

private:
    LauncherClock& m_clock;
    CurrencyConverter& m_converter;
    quint64 m_generation = 0;
    std::optional<QString> m_pendingQuery;
    QFuture<CurrencyConverter::Result> m_request;
    std::optional<Answer> m_answer;
};
