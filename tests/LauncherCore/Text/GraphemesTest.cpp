/*
 * Checks that split, count, left and longerThan agree on where one character ends, even when it is
 * made of several code points. Each table row gives a text and its expected characters, and the
 * expected results of all four functions are derived from that one list. A second test tries
 * longerThan right at its limit.
 */
#include "LauncherCore/Text/Graphemes.h"

#include <gtest/gtest.h>

namespace {

const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // 👩‍👩‍👧
const QString thumbsUpToned = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // 👍🏽
const QString france = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"); // 🇫🇷
// Placed after france in the table, this gives four regional indicators in a row, which must pair
// up from the left into two characters.
const QString germany = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // 🇩🇪
const QString eAcute = QStringLiteral("e\u0301"); // e + combining acute
const QString stacked = QStringLiteral("a\u0308\u0323"); // a + diaeresis + dot below
const QString hangul = QStringLiteral("\u1100\u1161\u11A8"); // 각 as three jamo

TEST(Graphemes, CountSplitAndLeftAgreeOnWhatIsOneCharacter)
{
    const struct {
        const char* what;
        QString text;
        QStringList characters;
    } cases[] {
        { "empty", QString(), {} },
        { "ascii", QStringLiteral("abc"), { "a", "b", "c" } },
        { "crlf", QStringLiteral("a\r\nb"), { "a", "\r\n", "b" } },
        { "lone cr and lf", QStringLiteral("\n\ra"), { "\n", "\r", "a" } },
        { "combining mark", eAcute + QStringLiteral("t"), { eAcute, "t" } },
        { "several marks", stacked + eAcute, { stacked, eAcute } },
        { "zwj family", family + QStringLiteral("!"), { family, "!" } },
        { "skin tone", QStringLiteral("x") + thumbsUpToned, { "x", thumbsUpToned } },
        { "flags", france + germany, { france, germany } },
        { "hangul jamo", hangul + QStringLiteral("1"), { hangul, "1" } },
        { "mixed", QStringLiteral("Caf") + eAcute + QStringLiteral(" ") + france + QStringLiteral("\r\n"),
          { "C", "a", "f", eAcute, " ", france, "\r\n" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Graphemes::split(c.text), c.characters);
        EXPECT_EQ(Graphemes::count(c.text), c.characters.size());
        // Runs one past the length to cover a limit larger than the text. For "abc", n goes from 0
        // to 4: left returns the whole text at 3 and 4, and longerThan is true up to 2 and false
        // from 3.
        for (qsizetype n = 0; n <= c.characters.size() + 1; ++n) {
            EXPECT_EQ(Graphemes::left(c.text, n), c.characters.mid(0, n).join(QString())) << n;
            EXPECT_EQ(Graphemes::longerThan(c.text, n), c.characters.size() > n) << n;
        }
    }
}

TEST(Graphemes, LongerThanLooksOnlyAsFarAsTheLimit)
{
    // Far more code units than characters: only the characters count.
    QString flags;
    // A flag is two code points of two UTF-16 units each, so 100 flags take 400 units.
    for (int i = 0; i < 100; ++i)
        flags += france;
    EXPECT_FALSE(Graphemes::longerThan(flags, 100));
    EXPECT_TRUE(Graphemes::longerThan(flags, 99));
    EXPECT_TRUE(Graphemes::longerThan(flags + QStringLiteral("x"), 100));
    EXPECT_EQ(Graphemes::count(flags), 100);
}

} // namespace
