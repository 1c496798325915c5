/*
 * Types text into a SnippetKeywordMatcher one user-perceived character at a time and checks which
 * snippets it reports and what its buffer holds afterwards. typeAll drives the matcher and gives
 * back snippet names, which the cases compare. The matcher keeps its buffer between calls, so the
 * last test can stop halfway through a keyword, edit the buffer and go on typing.
 */
#include "LauncherCore/Snippets/SnippetKeywordMatcher.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

// The name falls back to the keyword, so a case can expect the keyword itself. A separate name
// tells two snippets with the same keyword apart.
Snippet snippet(const QString& keyword, const QString& name = QString())
{
    return Snippet { QUuid::createUuid(), name.isEmpty() ? keyword : name, keyword, QStringLiteral("body") };
}

// Types each user-perceived character of `text`; the names of the snippets reported, in order.
QStringList typeAll(SnippetKeywordMatcher& matcher, const QString& text)
{
    QStringList reported;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary gives -1 past the end, which stops the loop; empty text types nothing.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (const auto found = matcher.type(text.mid(start, end - start)))
            reported.append(found->name);
        start = end;
    }
    return reported;
}

TEST(SnippetKeywordMatcherTest, ReportsKeywordsAsTheirLastCharacterIsTyped)
{
    // Matching minds case, skips empty keywords, and takes the first of two equal ones. The accent
    // case stores é as one code point but types e plus U+0301, so both forms must compare equal.
    const struct {
        QList<Snippet> snippets;
        const char* typed;
        QStringList reported;
    } cases[] = {
        { { snippet(";date") }, "hello ;date", { ";date" } },
        { { snippet(";date") }, ";dat", {} },
        // The longest suffix wins when several keywords end together.
        { { snippet("sig"), snippet(";sig") }, ";sig", { ";sig" } },
        { { snippet("sig"), snippet(";sig") }, "a sig", { "sig" } },
        // A shorter keyword completes first, so the longer one is never reached.
        { { snippet(";d"), snippet(";date") }, ";date", { ";d" } },
        { { snippet(";date") }, ";Date", {} },
        { { snippet(";x"), snippet(";x", "second") }, ";x", { ";x" } },
        { { snippet(QString()), snippet(";a") }, "abc;a", { ";a" } },
        // Completing a keyword empties the buffer, so the next one starts afresh.
        { { snippet("aa") }, "aaaa", { "aa", "aa" } },
        { { snippet(";caf\u00E9") }, ";cafe\u0301", { ";caf\u00E9" } },
        { { snippet(";\U0001F600") }, "x;\U0001F600", { ";\U0001F600" } },
    };
    for (const auto& test : cases) {
        SnippetKeywordMatcher matcher(test.snippets);
        EXPECT_EQ(typeAll(matcher, QString::fromUtf8(test.typed)), test.reported) << test.typed;
    }
}

TEST(SnippetKeywordMatcherTest, BufferHoldsAtMostTheLongestKeyword)
{
    SnippetKeywordMatcher matcher({ snippet("vwxyz") });
    EXPECT_EQ(matcher.longest(), 5);
    // None of these letters completes the keyword, so nothing empties the buffer; of seven
    // characters the last five stay.
    typeAll(matcher, QStringLiteral("abcdefg"));
    EXPECT_EQ(matcher.buffer(), QStringLiteral("cdefg"));

    // Length is counted in user-perceived characters, not code units.
    SnippetKeywordMatcher emoji({ snippet(QStringLiteral("\U0001F1E9\U0001F1EA!")) });
    // The flag is two code points and four UTF-16 units but one character; with the exclamation
    // mark that makes 2.
    EXPECT_EQ(emoji.longest(), 2);
    typeAll(emoji, QStringLiteral("ab\U0001F600"));
    EXPECT_EQ(emoji.buffer(), QStringLiteral("b\U0001F600"));
}

TEST(SnippetKeywordMatcherTest, NoKeywordsMeansNothingIsBuffered)
{
    SnippetKeywordMatcher matcher({ snippet(QString()) });
    EXPECT_EQ(matcher.longest(), 0);
    EXPECT_TRUE(typeAll(matcher, QStringLiteral("anything")).isEmpty());
    EXPECT_TRUE(matcher.buffer().isEmpty());
    SnippetKeywordMatcher empty;
    EXPECT_FALSE(empty.type(QStringLiteral("a")));
}

TEST(SnippetKeywordMatcherTest, BackspaceResetAndUpdateEditTheBuffer)
{
    SnippetKeywordMatcher matcher({ snippet(";date") });
    typeAll(matcher, QStringLiteral(";dax"));
    matcher.backspace();
    EXPECT_EQ(typeAll(matcher, QStringLiteral("te")), QStringList { ";date" });

    // The match above emptied the buffer. The emoji takes two UTF-16 units, and one backspace must
    // remove both.
    typeAll(matcher, QStringLiteral(";da\U0001F600"));
    matcher.backspace();
    EXPECT_EQ(matcher.buffer(), QStringLiteral(";da"));

    // Typed after the ";da" still held, this leaves "da;da"; without the reset, "te" would
    // complete ";date".
    typeAll(matcher, QStringLiteral(";da"));
    matcher.reset();
    EXPECT_TRUE(typeAll(matcher, QStringLiteral("te")).isEmpty());

    typeAll(matcher, QStringLiteral(";da"));
    // ";date" stays a keyword, yet its half-typed start is dropped with the old list.
    matcher.update({ snippet(";date"), snippet(";new") });
    EXPECT_TRUE(matcher.buffer().isEmpty());
    EXPECT_TRUE(typeAll(matcher, QStringLiteral("te")).isEmpty());
    EXPECT_EQ(typeAll(matcher, QStringLiteral(";new")), QStringList { ";new" });

    SnippetKeywordMatcher empty;
    empty.backspace();
    EXPECT_TRUE(empty.buffer().isEmpty());
}

} // namespace
