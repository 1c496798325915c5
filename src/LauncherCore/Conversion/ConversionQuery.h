#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// An amount and two unit or currency words read from a query such as "5 km to mi", "72 f in c" or
// "100 usd as eur". The words are not checked against any table here; the converters decide.
struct ConversionQuery {
    // Longest query, in code units after trimming, that is read at all.
    static constexpr qsizetype maximumLength = 200;

    double amount = 0;
    QString from; // lower case, trimmed
    QString to;   // lower case, trimmed

    static std::optional<ConversionQuery> parse(QStringView text);

    friend bool operator==(const ConversionQuery&, const ConversionQuery&) = default;
};
