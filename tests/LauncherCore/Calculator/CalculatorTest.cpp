/*
 * Checks a text calculator: evaluating typed expressions to an optional number, and formatting a
 * number for display. Tables of cases run through one parameterized body for evaluation and one
 * for formatting, and an empty optional stands for input that gets no answer. Separate tests cover
 * the length limit, very deep nesting and the default locale. The formatting table expects English
 * grouping, so the test that switches the process-wide locale puts it back before it ends.
 */
#include "LauncherCore/Calculator/Calculator.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct EvaluateCase {
    QString input;
    std::optional<double> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type; a failing case then shows its input text.
void PrintTo(const EvaluateCase& c, std::ostream* os) { *os << '"' << c.input.toStdString() << '"'; }

class CalculatorEvaluate : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(CalculatorEvaluate, Answers)
{
    const EvaluateCase& c = GetParam();
    const std::optional<double> answer = Calculator::evaluate(c.input);
    // ASSERT ends the body when only one side has a value, so the dereference of answer below is
    // reached only when it holds a number.
    ASSERT_EQ(answer.has_value(), c.expected.has_value()) << (answer ? *answer : 0.0);
    if (c.expected) {
        EXPECT_DOUBLE_EQ(*answer, *c.expected);
    }
}

const std::optional<double> noAnswer;

// Power groups to the right, so 2^3^2 is 2^9 = 512, while a leading minus binds tighter than
// power, so -2^2 is (-2)^2 = 4. The remainder takes the sign of the dividend: -7 % 3 is -1. A bare
// number gets no answer, even signed or in parentheses, but the name of a constant alone does.
INSTANTIATE_TEST_SUITE_P(Examples, CalculatorEvaluate, ::testing::Values(
    EvaluateCase { u"2+3*4"_qs, 14 },
    EvaluateCase { u"(2+3)*4"_qs, 20 },
    EvaluateCase { u"2^3^2"_qs, 512 },
    EvaluateCase { u"-2^2"_qs, 4 },
    EvaluateCase { u"2^-1"_qs, 0.5 },
    EvaluateCase { u"10 % 3"_qs, 1 },
    EvaluateCase { u"-7 % 3"_qs, -1 },
    EvaluateCase { u"10/0"_qs, noAnswer },
    EvaluateCase { u"5 % 0"_qs, noAnswer },
    EvaluateCase { u"42"_qs, noAnswer },
    EvaluateCase { u"(42)"_qs, noAnswer },
    EvaluateCase { u"-42"_qs, noAnswer },
    EvaluateCase { u"+42"_qs, noAnswer },
    EvaluateCase { u"42+0"_qs, 42 },
    EvaluateCase { u"pi"_qs, 3.141592653589793 },
    EvaluateCase { u"e"_qs, 2.718281828459045 },
    EvaluateCase { u"2*pi"_qs, 6.283185307179586 },
    EvaluateCase { u"sqrt(16)"_qs, 4 },
    EvaluateCase { u"SQRT(16)"_qs, 4 },
    EvaluateCase { u"PI"_qs, 3.141592653589793 },
    EvaluateCase { u"sqrt 16"_qs, noAnswer },
    EvaluateCase { u"sqrt16"_qs, noAnswer },
    EvaluateCase { u"foo(2)"_qs, noAnswer },
    EvaluateCase { u"sqrt(16"_qs, noAnswer },
    EvaluateCase { u"round(2.5)"_qs, 3 },
    EvaluateCase { u"round(-2.5)"_qs, -3 },
    EvaluateCase { u"floor(-2.5)"_qs, -3 },
    EvaluateCase { u"ceil(2.1)"_qs, 3 },
    EvaluateCase { u"abs(-3)"_qs, 3 },
    EvaluateCase { u"log(100)"_qs, 2 },
    EvaluateCase { u"ln(1)"_qs, 0 },
    EvaluateCase { u"sqrt(-1)"_qs, noAnswer },
    EvaluateCase { u"ln(0)"_qs, noAnswer },
    EvaluateCase { u"10^400"_qs, noAnswer },
    EvaluateCase { u"1,000 + 1"_qs, 1001 },
    EvaluateCase { u"3 × 4"_qs, 12 },
    EvaluateCase { u"8 ÷ 2"_qs, 4 },
    EvaluateCase { u"15% of 80"_qs, 12 },
    EvaluateCase { u"15 % of 80"_qs, 12 },
    EvaluateCase { u"15%of 80"_qs, noAnswer },
    EvaluateCase { u"50%"_qs, noAnswer },
    EvaluateCase { u"2pi"_qs, noAnswer },
    EvaluateCase { u"1.2.3+1"_qs, noAnswer },
    EvaluateCase { u"2+"_qs, noAnswer },
    EvaluateCase { u"2 + 2"_qs, 4 },
    EvaluateCase { u"2+2"_qs, 4 }));

// An infinite intermediate is allowed as long as the end result is finite: 1/(10^400) gives 0,
// while 10^400-10^400 is not a number and gives nothing. In the percent form 0x10 is read as 16,
// and 16% of 50 is 8.
INSTANTIATE_TEST_SUITE_P(MoreCases, CalculatorEvaluate, ::testing::Values(
    EvaluateCase { u""_qs, noAnswer },
    EvaluateCase { u" \t "_qs, noAnswer },
    EvaluateCase { u"  2*3\t"_qs, 6 },
    // Whitespace anywhere is dropped, including line breaks and no-break spaces.
    EvaluateCase { u"2\n*\u00a03"_qs, 6 },
    EvaluateCase { u"sin(0)+cos(0)+tan(0)"_qs, 1 },
    EvaluateCase { u".5+5."_qs, 5.5 },
    EvaluateCase { u"."_qs, noAnswer },
    EvaluateCase { u"2*(3"_qs, noAnswer },
    EvaluateCase { u"2*3)"_qs, noAnswer },
    EvaluateCase { u"()"_qs, noAnswer },
    EvaluateCase { u"2**3"_qs, noAnswer },
    EvaluateCase { u"--2+1"_qs, 3 },
    EvaluateCase { u"2^0.5^2"_qs, std::pow(2, 0.25) },
    EvaluateCase { u"1e5+1"_qs, noAnswer }, // no exponent notation: "e5" is a name
    EvaluateCase { u"x+1"_qs, noAnswer },
    EvaluateCase { u"pi(2)"_qs, noAnswer },
    EvaluateCase { u"1/(10^400)"_qs, 0 },
    EvaluateCase { u"10^400-10^400"_qs, noAnswer },
    // Digits of other scripts and accented letters are no numbers or names here.
    EvaluateCase { u"\u0663+1"_qs, noAnswer },
    EvaluateCase { u"p\u00ee"_qs, noAnswer },
    EvaluateCase { u"2+3\u0301"_qs, noAnswer },
    EvaluateCase { u"-15% of 80"_qs, -12 },
    EvaluateCase { u"15% of 80% of 2"_qs, noAnswer },
    EvaluateCase { u"1e308% of 1e308"_qs, noAnswer }, // not finite
    EvaluateCase { u"0x10% of 50"_qs, 8 }));

TEST(Calculator, LengthLimitCountsCharactersAfterTrimming)
{
    // "1+1+...+1": 199 characters, plus one more digit makes 200.
    QString expression = u"1"_qs;
    // Starts at 1 character and grows by 2, so it stops at exactly 199 with 100 ones. The zero
    // appended below turns the last one into 10, hence the sum 99 + 10.
    while (expression.size() < 199)
        expression += u"+1"_qs;
    const QString atLimit = expression + u"0"_qs;
    ASSERT_EQ(atLimit.size(), 200);
    EXPECT_EQ(Calculator::evaluate(atLimit), 99 + 10);
    EXPECT_FALSE(Calculator::evaluate(atLimit + u"0"_qs));
    EXPECT_TRUE(Calculator::evaluate(u"   "_qs + atLimit + u"  "_qs)) << "outer blanks do not count";

    // Characters are user-perceived: a space carrying 300 combining marks is one (whitespace)
    // character, so the text is short enough and the space is dropped whole.
    EXPECT_EQ(Calculator::evaluate(u"2*3 "_qs + QString(300, QChar(0x0301)) + u"+1"_qs), 7);
}

TEST(Calculator, HugeAndDeeplyNestedInputEndWithoutAnswer)
{
    const QString deep = QString(100'000, u'(') + u"1+1"_qs + QString(100'000, u')');
    EXPECT_FALSE(Calculator::evaluate(deep));
    EXPECT_FALSE(Calculator::evaluate(QString(1'000'000, u'-') + u"1+1"_qs));
    // Deep but within the length limit still evaluates.
    const QString nested = QString(98, u'(') + u"1+1"_qs + QString(98, u')');
    EXPECT_EQ(Calculator::evaluate(nested), 2);
    // 197 + 3 = 200 characters, just at the limit. The odd number of minuses negates the first 1
    // only, so the result is -1 + 1 = 0.
    EXPECT_EQ(Calculator::evaluate(QString(197, u'-') + u"1+1"_qs), 0);
    EXPECT_FALSE(Calculator::evaluate(QString(150, u'9') + u"^9"_qs)) << "overflow is no answer";
}

struct FormatCase {
    double value;
    QString expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.value; }

class CalculatorFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CalculatorFormat, ShowsNumberInEnglishLocale)
{
    EXPECT_EQ(Calculator::format(GetParam().value), GetParam().expected);
}

// Values are rounded to eight decimals and trailing zeros are dropped, so 0.1 + 0.2 shows as 0.3.
// A value that rounds to zero loses its minus sign, as -1e-12 does.
INSTANTIATE_TEST_SUITE_P(English, CalculatorFormat, ::testing::Values(
    FormatCase { 12, u"12"_qs },
    FormatCase { -3, u"-3"_qs },
    FormatCase { 2.5, u"2.5"_qs },
    FormatCase { 1234567, u"1,234,567"_qs },
    FormatCase { 1234567.891, u"1,234,567.891"_qs },
    FormatCase { 1.0 / 3.0, u"0.33333333"_qs },
    FormatCase { 0.1 + 0.2, u"0.3"_qs },
    FormatCase { 3.141592653589793, u"3.14159265"_qs },
    FormatCase { 1e15, u"1,000,000,000,000,000"_qs },
    FormatCase { 123456789012345678.0, u"123,456,789,012,345,680"_qs },
    FormatCase { 999999999999999, u"999,999,999,999,999"_qs },
    FormatCase { -0.0, u"0"_qs },
    FormatCase { -1e-12, u"0"_qs },
    FormatCase { 1e-12, u"0"_qs },
    FormatCase { -0.5, u"-0.5"_qs }));

TEST(Calculator, FormatFollowsTheDefaultLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Calculator::format(1234567.891), u"1.234.567,891"_qs);
    EXPECT_EQ(Calculator::format(1234567), u"1.234.567"_qs);
    // The EXPECT checks above do not return on failure, so this restore is reached; an ASSERT
    // there could leave German as the default for later tests.
    QLocale::setDefault(saved);
}

} // namespace
