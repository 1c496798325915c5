#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Answers arithmetic typed into the search field. `evaluate` gives a value only for a well-formed
// calculation that does something a bare number does not (an operator, a constant or a function);
// everything else, including over-long or too deeply nested input, gives no answer.
class Calculator {
public:
    // Longest query, in characters after trimming, that is evaluated at all.
    static constexpr qsizetype maximumLength = 200;
    // Deepest nesting of parentheses, signs and powers the parser follows.
    static constexpr int maximumDepth = 256;

    static std::optional<double> evaluate(QStringView query);

    // The text shown for a number in the current default locale: whole numbers below 10^15 with
    // grouping and no fraction, anything else with at most 8 fraction digits.
    static QString format(double value);
};
