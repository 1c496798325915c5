/*
 * Turns a typed query into a number and a number into display text. The query is lower-cased,
 * trimmed and normalised, then tried as a "x% of y" phrase; failing that, its whitespace is
 * dropped and a recursive-descent parser computes the value while reading, with no syntax tree.
 * Parsing runs from sums through products and powers to signs and operands, sharing one read
 * position. An error at any level travels back up as an unexpected value, which the caller sees as
 * no answer.
 */
#include "LauncherCore/Calculator/Calculator.h"

#include "LauncherCore/Text/BlankTrimming.h"
#include "LauncherCore/Text/Graphemes.h"

#include "LauncherCore/Calculator/DecimalNumber.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <cmath>
#include <expected>
#include <numbers>
#include <string>
#include <string_view>

namespace {

enum class ParseError { invalid };

using Value = std::expected<double, ParseError>;

// Matched after lower-casing, so "15% OF 80" is found too. The space at the end is part of the
// phrase.
constexpr auto percentOfSeparator = u"% of ";
// The limit itself is excluded. Staying below it also keeps the conversion to qint64 in range.
constexpr double largestIntegerShownWhole = 1e15;
constexpr int fractionDigits = 8;

using BlankTrimming::isBlank;

QStringView trimmedBlanks(QStringView text)
{
    return BlankTrimming::trimmed(text);
}

// "15% of 80": only when the text splits into exactly two numbers around the phrase.
std::optional<double> percentOf(QStringView text)
{
    // "15% of 80" splits into "15" and "80" and gives 15 * 80 / 100 = 12. Both sides must be plain
    // numbers, so "(10+5)% of 80" gives nothing here.
    const qsizetype at = text.indexOf(percentOfSeparator);
    if (at < 0)
        return std::nullopt;
    const QStringView rest = text.sliced(at + QStringView(percentOfSeparator).size());
    if (rest.contains(percentOfSeparator))
        return std::nullopt;
    const std::optional<double> percent = DecimalNumber::read(trimmedBlanks(text.first(at)));
    const std::optional<double> base = DecimalNumber::read(trimmedBlanks(rest));
    if (!percent || !base)
        return std::nullopt;
    return *percent * *base / 100;
}

// The characters the parser reads: every whitespace character dropped. Anything outside ASCII
// that is left can be neither an operator, a digit of a readable number nor a known name, so such
// a text is no calculation.
std::optional<std::string> parserCharacters(QStringView text)
{
    std::string characters;
    characters.reserve(size_t(text.size()));
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // Dropping whitespace joins what it separated: "1 2 + 3" is read as "12+3" and gives 15.
    if (ascii) {
        for (const QChar c : text) {
            if (!c.isSpace())
                characters.push_back(char(c.unicode()));
        }
        return characters;
    }
    // Going by grapheme cluster keeps a combining mark with its base, so a digit carrying an
    // accent is refused as a whole instead of being read as the bare digit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary()) {
        const QStringView cluster = text.sliced(start, end - start);
        const char32_t base = cluster.size() >= 2 && cluster[0].isHighSurrogate()
            ? QChar::surrogateToUcs4(cluster[0], cluster[1])
            : cluster[0].unicode();
        // Tested before the size check, so a non-ASCII blank such as a no-break space is dropped
        // rather than making the text unreadable.
        if (QChar::isSpace(base))
            continue;
        if (cluster.size() != 1 || base >= 0x80)
            return std::nullopt;
        characters.push_back(char(base));
    }
    return characters;
}

// Reads a view it does not own, so the characters must outlive the parser. A successful parse may
// stop before the end ("2pi" stops after 2, as there is no implied multiplication), so the caller
// must also check atEnd().
class Parser {
public:
    explicit Parser(std::string_view characters) : m_characters(characters) {}

    bool atEnd() const { return m_position >= m_characters.size(); }
    bool sawOperator() const { return m_sawOperator; }

    Value parseExpression()
    {
        Value value = parseTerm();
        // Looping, rather than recursing, groups from the left: 10-4-3 is (10-4)-3 = 3.
        while (value && (peek() == '+' || peek() == '-')) {
            const char op = take();
            m_sawOperator = true;
            const Value right = parseTerm();
            if (!right)
                return right;
            value = op == '+' ? *value + *right : *value - *right;
        }
        return value;
    }

private:
    // Counts one nesting level for as long as it lives, so every return path gives the level back.
    // A copy would give it back twice, hence no copying.
    class DepthGuard {
    public:
        explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
        ~DepthGuard() { --m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        int& m_depth;
    };

    // The '\0' at the end matches no operator, digit or letter, so loops that peek stop there.
    // take() has no such check and must follow a peek that found a character.
    char peek() const { return atEnd() ? '\0' : m_characters[m_position]; }
    char take() { return m_characters[m_position++]; }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    Value parseTerm()
    {
        Value value = parsePower();
        while (value && (peek() == '*' || peek() == '/' || peek() == '%')) {
            const char op = take();
            m_sawOperator = true;
            const Value right = parsePower();
            if (!right)
                return right;
            if (op == '*') {
                value = *value * *right;
            } else {
                // Covers both division and remainder, whose results for a zero divisor are not
                // usable numbers.
                if (*right == 0)
                    return std::unexpected(ParseError::invalid);
                // The remainder takes the sign of the left side: 10%3 is 1, -7%3 is -1.
                value = op == '/' ? *value / *right : std::fmod(*value, *right);
            }
        }
        return value;
    }

    Value parsePower()
    {
        const Value base = parseUnary();
        if (!base || peek() != '^')
            return base;
        take();
        m_sawOperator = true;
        // Recursing on the right side groups from the right: 2^3^2 is 2^9 = 512. The base was read
        // with its sign, so -2^2 is 4, and 2^-1 works as well.
        const Value exponent = parsePower();
        if (!exponent)
            return exponent;
        return std::pow(*base, *exponent);
    }

    Value parseUnary()
    {
        // Every level of nesting passes through here and takes at least one character.
        const DepthGuard guard(m_depth);
        if (m_depth > Calculator::maximumDepth)
            return std::unexpected(ParseError::invalid);
        // Signs do not set m_sawOperator, so a lone "-5" stays a bare number without an answer.
        // They may repeat: 2--3 is 5.
        if (peek() == '-') {
            take();
            const Value operand = parseUnary();
            return operand ? Value(-*operand) : operand;
        }
        if (peek() == '+') {
            take();
            return parseUnary();
        }
        return parsePrimary();
    }

    Value parsePrimary()
    {
        if (atEnd())
            return std::unexpected(ParseError::invalid);
        const char c = peek();
        if (c == '(') {
            take();
            const Value inner = parseExpression();
            if (!inner || peek() != ')')
                return std::unexpected(ParseError::invalid);
            take();
            return inner;
        }
        if (isDigit(c) || c == '.') {
            const size_t start = m_position;
            // Only digits and points are gathered, so "1.2.3" is one run that the number reader
            // refuses, and in "2e3" the "e3" is left over, which leaves the query without an
            // answer.
            while (isDigit(peek()) || peek() == '.')
                ++m_position;
            const std::string_view run = m_characters.substr(start, m_position - start);
            const std::optional<double> number = DecimalNumber::read(run);
            if (!number)
                return std::unexpected(ParseError::invalid);
            return *number;
        }
        if (isLetter(c)) {
            const size_t start = m_position;
            while (isLetter(peek()) || isDigit(peek()))
                ++m_position;
            return parseName(m_characters.substr(start, m_position - start));
        }
        return std::unexpected(ParseError::invalid);
    }

    Value parseName(std::string_view name)
    {
        if (name == "pi") {
            // A constant counts as an operation, so "pi" alone gets an answer.
            m_sawOperator = true;
            return std::numbers::pi;
        }
        if (name == "e") {
            m_sawOperator = true;
            return std::numbers::e;
        }
        using Function = double (*)(double);
        // Angles are in radians; "log" is base 10 and "ln" is natural, so log(100) is 2 and ln(e)
        // is 1.
        static constexpr std::pair<std::string_view, Function> functions[] = {
            { "sqrt", [](double x) { return std::sqrt(x); } },
            { "sin", [](double x) { return std::sin(x); } },
            { "cos", [](double x) { return std::cos(x); } },
            { "tan", [](double x) { return std::tan(x); } },
            { "log", [](double x) { return std::log10(x); } },
            { "ln", [](double x) { return std::log(x); } },
            { "abs", [](double x) { return std::fabs(x); } },
            { "round", [](double x) { return std::round(x); } },
            { "floor", [](double x) { return std::floor(x); } },
            { "ceil", [](double x) { return std::ceil(x); } },
        };
        Function function = nullptr;
        for (const auto& [known, f] : functions) {
            if (known == name)
                function = f;
        }
        // A function needs its parenthesis: "sqrt 9" arrives as the unknown name "sqrt9" and
        // fails.
        if (!function || peek() != '(')
            return std::unexpected(ParseError::invalid);
        take();
        const Value argument = parseExpression();
        if (!argument || peek() != ')')
            return std::unexpected(ParseError::invalid);
        take();
        m_sawOperator = true;
        return function(*argument);
    }

    std::string_view m_characters;
    size_t m_position = 0;
    int m_depth = 0;
    bool m_sawOperator = false;
};

} // namespace

std::optional<double> Calculator::evaluate(QStringView query)
{
    const QString lowered = query.toString().toLower();
    const QStringView trimmed = trimmedBlanks(lowered);
    if (trimmed.isEmpty() || Graphemes::longerThan(trimmed, maximumLength))
        return std::nullopt;

    QString text = trimmed.toString();
    // Commas count as grouping wherever they stand: "1,234+1" gives 1235, and "1,5+1" gives 16.
    text.replace(u'×', u'*').replace(u'÷', u'/').remove(u',');

    // Tried before the parser, which would take "%" as remainder and fail on the name "of80".
    if (const std::optional<double> percent = percentOf(text)) {
        if (!std::isfinite(*percent))
            return std::nullopt;
        return percent;
    }

    const std::optional<std::string> characters = parserCharacters(text);
    if (!characters)
        return std::nullopt;
    Parser parser(*characters);
    const Value value = parser.parseExpression();
    // The finite check turns away overflow and results such as sqrt(-1).
    if (!value || !parser.atEnd() || !std::isfinite(*value) || !parser.sawOperator())
        return std::nullopt;
    return *value;
}

QString Calculator::format(double value)
{
    const QLocale locale;
    if (std::round(value) == value && std::fabs(value) < largestIntegerShownWhole)
        return locale.toString(qint64(value)); // also shows -0 as 0

    QString text = locale.toString(value, 'f', fractionDigits);
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    // Without a decimal point the zeros at the end belong to the whole part and must stay. 2.5
    // goes from "2.50000000" to "2.5", while 3.000000001 loses its zeros and then the point,
    // giving "3".
    if (text.contains(point)) {
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A tiny negative number rounds to zero; "-0" is not an answer anyone expects.
    if (text == locale.negativeSign() + zero)
        return zero;
    return text;
}
