#include "LauncherCore/Search/FuzzyMatcher.h"

#include "LauncherCore/Text/BlankTrimming.h"

#include <QTextBoundaryFinder>

namespace {

constexpr FuzzyMatcher::Score equalScore = 10000;
constexpr FuzzyMatcher::Score prefixScore = 5000;
constexpr FuzzyMatcher::Score firstCharacterBonus = 70;
constexpr FuzzyMatcher::Score wordStartBonus = 55;
constexpr FuzzyMatcher::Score plainBonus = 10;
constexpr FuzzyMatcher::Score adjacentBonus = 30;
constexpr FuzzyMatcher::Score substringBonus = 200;

constexpr bool isSeparator(char32_t c)
{
    return c == u' ' || c == u'-' || c == u'_' || c == u'.' || c == u'/';
}

constexpr bool isAsciiUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
constexpr bool isAsciiLower(char16_t c) { return c >= u'a' && c <= u'z'; }
constexpr char16_t asciiLower(char16_t c) { return isAsciiUpper(c) ? char16_t(c | 0x20) : c; }

// A character is lower-case (upper-case) when it is cased and its own lower-case (upper-case)
// form; a cluster is judged by its first code point, the base its marks sit on.
bool isLowerCase(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Lowercase || (QChar::toLower(c) == c && QChar::toUpper(c) != c);
}

bool isUpperCase(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Uppercase || (QChar::toUpper(c) == c && QChar::toLower(c) != c);
}

char32_t firstCodePoint(QStringView cluster)
{
    if (cluster.size() >= 2 && QChar::isHighSurrogate(cluster[0].unicode()) && QChar::isLowSurrogate(cluster[1].unicode()))
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster[0].unicode();
}

// Plain ASCII text has one character per code unit, except that CR LF is one cluster.
bool isSimpleAscii(QStringView text)
{
    char16_t seen = 0;
    bool carriageReturn = false;
    for (const QChar c : text) {
        seen |= c.unicode();
        carriageReturn |= c.unicode() == u'\r';
    }
    if (seen >= 0x80)
        return false;
    if (!carriageReturn)
        return true;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            return false;
    }
    return true;
}

std::vector<qsizetype> clusterEnds(QStringView text)
{
    std::vector<qsizetype> ends;
    if (text.isEmpty())
        return ends;
    if (isSimpleAscii(text)) {
        ends.resize(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            ends[size_t(i)] = i + 1;
        return ends;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
        ends.push_back(end);
    if (ends.empty() || ends.back() != text.size())
        ends.push_back(text.size());
    return ends;
}

bool equalsLowered(QStringView candidate, std::string_view lowered)
{
    for (size_t i = 0; i < lowered.size(); ++i) {
        if (asciiLower(candidate[qsizetype(i)].unicode()) != char16_t(lowered[i]))
            return false;
    }
    return true;
}

bool containsLowered(QStringView candidate, std::string_view lowered)
{
    const qsizetype n = candidate.size();
    const qsizetype m = qsizetype(lowered.size());
    for (qsizetype start = 0; start + m <= n; ++start) {
        if (asciiLower(candidate[start].unicode()) == char16_t(lowered[0])
            && equalsLowered(candidate.sliced(start), lowered))
            return true;
    }
    return false;
}

} // namespace

std::optional<FuzzyMatcher::Score> FuzzyMatcher::score(const QString& query, const QString& candidate)
{
    return Query(query).score(candidate);
}

FuzzyMatcher::Query::Query(const QString& text)
{
    const QString lowered = text.toLower();

    const auto fill = [](Clusters& clusters, const QString& composed, auto keep) {
        const std::vector<qsizetype> ends = clusterEnds(composed);
        qsizetype start = 0;
        bool ascii = true;
        for (const qsizetype end : ends) {
            const QStringView cluster = QStringView(composed).sliced(start, end - start);
            start = end;
            if (!keep(cluster))
                continue;
            clusters.text += cluster;
            clusters.ends.push_back(clusters.text.size());
            ascii = ascii && cluster.size() == 1 && cluster[0].unicode() < 0x80;
        }
        if (ascii)
            clusters.ascii = clusters.text.toStdString();
    };

    fill(m_walk, lowered.normalized(QString::NormalizationForm_C),
         [](QStringView cluster) { return !QChar::isSpace(firstCodePoint(cluster)); });

    // Only blanks are trimmed; a line break at either end stays part of the text.
    fill(m_whole, BlankTrimming::trimmed(lowered).toString().normalized(QString::NormalizationForm_C),
         [](QStringView) { return true; });
}

std::optional<FuzzyMatcher::Score> FuzzyMatcher::Query::score(QStringView candidate) const
{
    if (m_walk.ends.empty())
        return 0;
    // Lower-casing never gives a text more characters than the candidate has code units.
    if (candidate.size() < m_walk.count())
        return std::nullopt;
    if (const std::optional<std::optional<Score>> ascii = scoreAscii(candidate))
        return *ascii;
    return scoreUnicode(candidate);
}

std::optional<std::optional<FuzzyMatcher::Score>> FuzzyMatcher::Query::scoreAscii(QStringView candidate) const
{
    const qsizetype n = candidate.size();
    // A query character outside ASCII is never found in an ASCII candidate, and the query then
    // cannot equal, start or occur in one either: its trimmed form holds that character too.
    if (!m_walk.ascii) {
        if (isSimpleAscii(candidate))
            return std::optional<Score>();
        return std::nullopt;
    }

    const std::optional<std::string>& whole = m_whole.ascii;
    if (whole) {
        const qsizetype m = qsizetype(whole->size());
        if (n >= m && equalsLowered(candidate, *whole)) {
            // Equal texts are equal character by character; a prefix needs the rest checked.
            if (n == m)
                return std::optional<Score>(equalScore);
            if (!isSimpleAscii(candidate))
                return std::nullopt;
            return std::optional<Score>(prefixScore - n);
        }
    }

    // One pass that walks the query and notes whether the candidate is plain ASCII after all.
    const char16_t* o = candidate.utf16();
    const char* q = m_walk.ascii->data();
    const qsizetype qn = m_walk.count();
    char16_t seen = 0;
    bool carriageReturn = false;
    Score s = 0;
    qsizetype k = 0;
    qsizetype previous = -2;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = o[i];
        seen |= c;
        carriageReturn |= c == u'\r';
        if (asciiLower(c) != char16_t(q[k]))
            continue;
        Score bonus = plainBonus;
        if (i == 0)
            bonus = firstCharacterBonus;
        else if (isSeparator(o[i - 1]) || (isAsciiLower(o[i - 1]) && isAsciiUpper(c)))
            bonus = wordStartBonus;
        if (previous == i - 1)
            bonus += adjacentBonus;
        s += bonus;
        previous = i;
        if (++k == qn) {
            ++i;
            break;
        }
    }
    for (; i < n; ++i) {
        seen |= o[i];
        carriageReturn |= o[i] == u'\r';
    }
    if (seen >= 0x80 || (carriageReturn && !isSimpleAscii(candidate)))
        return std::nullopt;

    if (k < qn)
        return std::optional<Score>();
    if (whole && containsLowered(candidate, *whole))
        s += substringBonus;
    return std::optional<Score>(s - n);
}

std::optional<FuzzyMatcher::Score> FuzzyMatcher::Query::scoreUnicode(QStringView candidate) const
{
    // Lower-cased as a const copy: Qt's in-place lower-casing of a temporary turns an unpaired
    // surrogate into U+FFFD when an earlier character grows, and the query is lower-cased as const.
    const QString copy = candidate.toString();
    const QString lowered = copy.toLower().normalized(QString::NormalizationForm_C);
    const std::vector<qsizetype> ends = clusterEnds(lowered);
    const qsizetype n = qsizetype(ends.size());
    if (n < m_walk.count())
        return std::nullopt;

    const auto clusterStart = [](const std::vector<qsizetype>& list, qsizetype i) { return i == 0 ? 0 : list[size_t(i - 1)]; };
    const auto cluster = [&](const QString& text, const std::vector<qsizetype>& list, qsizetype i) {
        const qsizetype start = clusterStart(list, i);
        return QStringView(text).sliced(start, list[size_t(i)] - start);
    };

    // Cluster boundaries of the candidate, so text comparisons never split a character.
    std::vector<bool> boundary(size_t(lowered.size()) + 1, false);
    boundary[0] = true;
    for (const qsizetype end : ends)
        boundary[size_t(end)] = true;

    const QString& whole = m_whole.text;
    if (lowered == whole)
        return equalScore;
    if (lowered.startsWith(whole) && boundary[size_t(whole.size())])
        return prefixScore - n;

    // Word starts are read from the candidate as typed; lower-casing practically never changes
    // the number of characters, and where it does, positions past its end count as plain.
    enum : unsigned char { separator = 1, lower = 2, upper = 4 };
    std::vector<unsigned char> original;
    {
        const std::vector<qsizetype> originalEnds = clusterEnds(candidate);
        original.reserve(originalEnds.size());
        for (qsizetype i = 0; i < qsizetype(originalEnds.size()); ++i) {
            const qsizetype start = clusterStart(originalEnds, i);
            const QStringView c = candidate.sliced(start, originalEnds[size_t(i)] - start);
            const char32_t base = firstCodePoint(c);
            unsigned char flags = 0;
            if (c.size() == 1 && isSeparator(base))
                flags |= separator;
            if (isLowerCase(base))
                flags |= lower;
            else if (isUpperCase(base))
                flags |= upper;
            original.push_back(flags);
        }
    }
    const auto flagsAt = [&](qsizetype i) -> unsigned char { return i < qsizetype(original.size()) ? original[size_t(i)] : 0; };

    const qsizetype qn = m_walk.count();
    Score s = 0;
    qsizetype k = 0;
    qsizetype previous = -2;
    for (qsizetype i = 0; i < n && k < qn; ++i) {
        if (cluster(lowered, ends, i) != cluster(m_walk.text, m_walk.ends, k))
            continue;
        Score bonus = plainBonus;
        if (i == 0)
            bonus = firstCharacterBonus;
        else if ((flagsAt(i - 1) & separator) || ((flagsAt(i - 1) & lower) && (flagsAt(i) & upper)))
            bonus = wordStartBonus;
        if (previous == i - 1)
            bonus += adjacentBonus;
        s += bonus;
        previous = i;
        ++k;
    }
    if (k < qn)
        return std::nullopt;

    for (qsizetype at = lowered.indexOf(whole); at >= 0; at = lowered.indexOf(whole, at + 1)) {
        if (boundary[size_t(at)] && boundary[size_t(at + whole.size())]) {
            s += substringBonus;
            break;
        }
    }
    return s - n;
}
