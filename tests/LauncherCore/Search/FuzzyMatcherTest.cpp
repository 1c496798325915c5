/*
 * Fixes the exact scores of FuzzyMatcher and cross-checks them against a second, slower
 * implementation. Hand-written examples run through one parameterised test, which calls both the
 * static function and a prepared Query. The reference works on lists of grapheme clusters and is
 * compared with the real matcher on thousands of random texts. The last test checks the arithmetic
 * on a very long candidate.
 */
#include "LauncherCore/Search/FuzzyMatcher.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

struct ScoreCase {
    const char* name;
    QString query;
    QString candidate;
    // No value means no match, which differs from 0, the score of an empty query.
    std::optional<FuzzyMatcher::Score> expected;
};

// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// contents.
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

class FuzzyMatcherScores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(FuzzyMatcherScores, Scores)
{
    const ScoreCase& c = GetParam();
    EXPECT_EQ(FuzzyMatcher::score(c.query, c.candidate), c.expected);
    EXPECT_EQ(FuzzyMatcher::Query(c.query).score(c.candidate), c.expected) << "prepared query";
}

const QString none;
using S = FuzzyMatcher::Score;

// An equal text scores 10000 and a prefix 5000 minus the candidate's length. Otherwise each
// matched character earns 70 at the start, 55 at a word start or 10 elsewhere, plus 30 if it
// follows the previous match. A substring adds 200, and the length is subtracted. "pdf" in
// "my-file.pdf" gives 55 + 40 + 40 + 200 - 11 = 324. "vsc" takes the "s" inside "Visual" for 10,
// so it gets 70 + 10 + 55 - 18 = 117.
INSTANTIATE_TEST_SUITE_P(Examples, FuzzyMatcherScores, ::testing::Values(
    ScoreCase { "EqualIgnoringCase", u"safari"_qs, u"Safari"_qs, S(10000) },
    ScoreCase { "PrefixAfterTrimmingSpaces", u"  saf "_qs, u"Safari"_qs, S(4994) },
    ScoreCase { "InnerSpaceTakesPart", u"google chrome"_qs, u"Google Chrome"_qs, S(10000) },
    ScoreCase { "WordStarts", u"gc"_qs, u"Google Chrome"_qs, S(112) },
    ScoreCase { "GreedyWalkNeverGoesBack", u"vsc"_qs, u"Visual Studio Code"_qs, S(117) },
    ScoreCase { "CamelHump", u"fb"_qs, u"FooBar"_qs, S(119) },
    ScoreCase { "AdjacentAfterSeparatorWithSubstring", u"pdf"_qs, u"my-file.pdf"_qs, S(324) },
    ScoreCase { "AdjacentWithSubstring", u"rm"_qs, u"Terminal"_qs, S(242) },
    ScoreCase { "SpaceDroppedForWalkOnly", u"s f"_qs, u"Safari"_qs, S(74) },
    ScoreCase { "NotInOrder", u"xyz"_qs, u"abc"_qs, std::nullopt },
    ScoreCase { "CandidateShorterThanQuery", u"abcd"_qs, u"abc"_qs, std::nullopt },
    ScoreCase { "EmptyQuery", QString(), u"anything"_qs, S(0) },
    ScoreCase { "OnlySpacesQuery", u"   "_qs, u"anything"_qs, S(0) },
    ScoreCase { "EmptyQueryEmptyCandidate", QString(), QString(), S(0) },
    ScoreCase { "EmptyCandidate", u"a"_qs, QString(), std::nullopt },
    // A line break at an end of the query is not trimmed: equal, prefix and substring need it too.
    ScoreCase { "LineBreakQueryWalksOnly", u"ab\n"_qs, u"ab"_qs, S(108) },
    ScoreCase { "LineBreakQueryPrefix", u"ab\n"_qs, u"ab\ncd"_qs, S(4995) },
    ScoreCase { "LineBreakInsideQueryIsDropped", u"a\nb"_qs, u"xa-b"_qs, S(10 + 55 - 4) }));

// Characters are grapheme clusters compared up to canonical equivalence.
INSTANTIATE_TEST_SUITE_P(Unicode, FuzzyMatcherScores, ::testing::Values(
    ScoreCase { "ComposedQueryEqualsDecomposedCandidate", u"caf\u00e9"_qs, u"Cafe\u0301"_qs, S(10000) },
    ScoreCase { "DecomposedQueryPrefixOfComposed", u"E\u0301"_qs, u"\u00c9cole"_qs, S(4995) },
    // "e" is not the character "é": neither a prefix nor a walk match.
    ScoreCase { "BaseLetterIsNotAccentedLetter", u"cafe"_qs, u"Caf\u00e9"_qs, std::nullopt },
    ScoreCase { "CombiningMarkJoinsItsBase", u"e"_qs, u"e\u0301x"_qs, std::nullopt },
    // The thumbs-up with a skin tone is one character of four code units.
    ScoreCase { "EmojiSequenceIsOneCharacter", u"a"_qs, u"a\U0001F44D\U0001F3FD"_qs, S(4998) },
    ScoreCase { "CrLfIsOneCharacter", u"ab"_qs, u"a\r\nb"_qs, S(70 + 10 - 3) },
    // U+212A KELVIN SIGN lower-cases to "k".
    ScoreCase { "FullLowerCaseMapping", u"\u212a"_qs, u"kelvin"_qs, S(4994) },
    ScoreCase { "UpperCaseSharpSFoldsToLowerCaseSharpS", u"stra\u1e9e"_qs, u"Stra\u00dfe"_qs, S(4994) },
    ScoreCase { "CamelHumpOnNonAsciiLetters", u"\u00e4\u00f6"_qs, u"\u00c4rger\u00d6l"_qs, S(70 + 55 - 7) },
    ScoreCase { "SeparatorInNonAsciiCandidate", u"bc"_qs, u"\u00e1-b-c"_qs, S(55 + 55 - 5) },
    ScoreCase { "NonAsciiQueryAgainstAsciiCandidate", u"\u00f1"_qs, u"nandu"_qs, std::nullopt },
    // A no-break space is kept inside the trimmed query but dropped for the walk.
    ScoreCase { "NoBreakSpaceInsideQuery", u"a\u00a0b"_qs, u"a b"_qs, S(70 + 55 - 3) },
    ScoreCase { "NoBreakSpaceTrimmed", u"\u00a0ab\u00a0"_qs, u"abc"_qs, S(4997) },
    // "İ" lower-cases to two code units; the unpaired surrogate after it must survive that.
    ScoreCase { "UnpairedSurrogateAfterGrowingCharacter", u"\u0130"_qs + QChar(0xDADA), u"\u0130"_qs + QChar(0xDADA), S(10000) }));

// The steps, written as plainly as possible over lists of clusters; the fast paths must agree.
QStringList clusters(const QString& text)
{
    QStringList list;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // Normalising each cluster makes a composed "é" equal to "e" followed by a combining
        // accent, so plain string comparison is enough afterwards.
        list << text.mid(start, end - start).normalized(QString::NormalizationForm_C);
        start = end;
    }
    return list;
}

std::optional<FuzzyMatcher::Score> referenceScore(const QString& query, const QString& candidate)
{
    // The query for the walk: every cluster that starts with white space is dropped, line breaks
    // and no-break spaces included.
    QStringList q;
    for (const QString& c : clusters(query.toLower()))
        if (!c.at(0).isSpace())
            q << c;
    const QStringList l = clusters(candidate.toLower());
    // The original case is needed to see camel humps. It is read with the same index as the
    // lower-case list, so both must have the same number of clusters.
    const QStringList o = clusters(candidate);
    QString trimmed = query.toLower();
    // Narrower than isSpace: tabs and space characters are trimmed, but a line break stays and
    // must then be matched by the equal, prefix and substring tests.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (!trimmed.isEmpty() && blank(trimmed.front()))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && blank(trimmed.back()))
        trimmed.chop(1);
    const QStringList t = clusters(trimmed);

    // Must come before the length test and the equality test, so that a blank query scores 0 even
    // against an empty candidate.
    if (q.isEmpty())
        return 0;
    if (l.size() < q.size())
        return std::nullopt;
    // Equality goes first because an equal text is also its own prefix and would otherwise get the
    // lower prefix score.
    if (l == t)
        return 10000;
    if (l.mid(0, t.size()) == t)
        return 5000 - l.size();
    FuzzyMatcher::Score s = 0;
    // Starting at -2 keeps a match at index 0 from counting as adjacent, since i - 1 is -1 there.
    qsizetype k = 0, previous = -2;
    for (qsizetype i = 0; i < l.size(); ++i) {
        // Greedy: the first fitting character is taken and never given up, even if a later one
        // would earn more.
        if (k < q.size() && l[i] == q[k]) {
            FuzzyMatcher::Score bonus = 10;
            const auto lower = [](const QString& c) { return c.at(0).isLower(); };
            const auto upper = [](const QString& c) { return c.at(0).isUpper(); };
            // Handling index 0 first also keeps o[i - 1] in the next condition within the list.
            if (i == 0)
                bonus = 70;
            else if (QStringList { u" "_qs, u"-"_qs, u"_"_qs, u"."_qs, u"/"_qs }.contains(o[i - 1])
                     || (lower(o[i - 1]) && upper(o[i])))
                bonus = 55;
            if (previous == i - 1)
                bonus += 30;
            s += bonus;
            previous = i;
            ++k;
        }
    }
    if (k < q.size())
        return std::nullopt;
    // Uses the trimmed query with its inner spaces, not the walk's version. The break grants the
    // 200 once, however often the text occurs.
    for (qsizetype i = 0; i + t.size() <= l.size(); ++i) {
        if (l.mid(i, t.size()) == t) {
            s += 200;
            break;
        }
    }
    // Shorter candidates win among equal matches. The result may be negative and is still a match.
    return s - l.size();
}

TEST(FuzzyMatcher, AgreesWithPlainStepsOnRandomTexts)
{
    // Letters of both cases, the five separators, line breaks, a composed and a decomposed accent,
    // a character outside the basic plane and an unpaired surrogate.
    const QStringList alphabet { u"a"_qs, u"b"_qs, u"A"_qs, u"B"_qs, u"c"_qs, u" "_qs, u"-"_qs, u"_"_qs, u"."_qs,
                                 u"/"_qs, u"\r"_qs, u"\n"_qs, u"\t"_qs, u"\u00e9"_qs, u"e\u0301"_qs, u"\u00c9"_qs,
                                 u"\U0001F600"_qs, u"\u00a0"_qs, QString(QChar(0xD83D)) };
    // A fixed seed repeats the same texts in every run, so a failure can be reproduced.
    QRandomGenerator random(20240601);
    const auto text = [&](int maxLength) {
        QString s;
        // The upper bound is exclusive, hence the + 1; lengths from 0 to maxLength occur, so empty
        // texts are tested too.
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            s += alphabet[random.bounded(int(alphabet.size()))];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString query = text(4);
        const QString candidate = text(10);
        // Ends the test at the first disagreement and prints the two texts that caused it.
        ASSERT_EQ(FuzzyMatcher::score(query, candidate), referenceScore(query, candidate))
            << "query " << query.toStdString() << " candidate " << candidate.toStdString();
    }
}

TEST(FuzzyMatcher, LongCandidateScoresInOnePassWithoutOverflow)
{
    const QString candidate = QString(1'000'000, u'x') + u"Needle"_qs;
    const auto score = FuzzyMatcher::score(u"needle"_qs, candidate);
    ASSERT_TRUE(score);
    // "N" follows a lower-case "x" and earns 55 as a camel hump, the five letters after it earn 40
    // each, and the substring adds 200. With 1,000,006 characters subtracted the score is
    // -999,551.
    EXPECT_EQ(*score, 55 + 5 * 40 + 200 - candidate.size());
}

} // namespace
