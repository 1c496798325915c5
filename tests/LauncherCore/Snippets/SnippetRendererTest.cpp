/*
 * Renders snippet texts at one fixed instant and compares the resulting text and caret offset. The
 * local render helper supplies the instant and defaults to US English, New York and no clipboard,
 * so a case names only what it varies. The offset counts user-perceived characters from the end of
 * the expanded text back to the caret.
 */
#include "LauncherCore/Snippets/SnippetRenderer.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Friday 5 January 2024, 15:04:09 UTC.
const QDateTime fixedNow(QDate(2024, 1, 5), QTime(15, 4, 9), Qt::UTC);
const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
// Five hours behind UTC in January, so 15:04 UTC reads 10:04 here.
const QTimeZone newYork("America/New_York");
// U+202F, the narrow no-break space expected before AM; an ordinary space would not compare equal.
const QString narrowSpace(QChar(0x202F));

ExpandedSnippet render(const QString& text, std::optional<QString> clipboard = std::nullopt,
                       const QLocale& locale = usEnglish, const QTimeZone& zone = newYork)
{
    return SnippetRenderer::render(text, clipboard, fixedNow, locale, zone);
}

// Anchored at both ends, so capitals or the braces QUuid::toString adds by default would fail the
// match.
const QRegularExpression lowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

TEST(SnippetRendererTest, FormatsDatesInTheLocaleAndTimeZone)
{
    const struct {
        QLocale locale;
        QTimeZone zone;
        const char* text;
        QString expected;
    } cases[] = {
        { usEnglish, newYork, "{date}", QStringLiteral("Jan 5, 2024") },
        { usEnglish, newYork, "{time}", "10:04" + narrowSpace + "AM" },
        { usEnglish, newYork, "{datetime}", "Jan 5, 2024, 10:04" + narrowSpace + "AM" },
        { usEnglish, newYork, "{day}", QStringLiteral("Friday") },
        { usEnglish, newYork, "On {day}, {date} at {time}.",
          "On Friday, Jan 5, 2024 at 10:04" + narrowSpace + "AM." },
        // Past midnight in Tokyo it is already Saturday.
        { usEnglish, QTimeZone("Asia/Tokyo"), "{day} {date} {time}",
          "Saturday Jan 6, 2024 12:04" + narrowSpace + "AM" },
        { QLocale(QLocale::German, QLocale::Germany), QTimeZone("Europe/Berlin"), "{datetime} ({day})",
          QStringLiteral("05.01.2024, 16:04 (Freitag)") },
        { QLocale(QLocale::French, QLocale::France), QTimeZone("Europe/Paris"), "{date}",
          QStringLiteral("5 janv. 2024") },
    };
    for (const auto& test : cases)
        EXPECT_EQ(render(QString::fromUtf8(test.text), std::nullopt, test.locale, test.zone).text, test.expected)
            << test.text << " in " << test.locale.name().toStdString();
}

TEST(SnippetRendererTest, RepeatsDatesButNotUuids)
{
    EXPECT_EQ(render(QStringLiteral("{date}|{date}")).text, QStringLiteral("Jan 5, 2024|Jan 5, 2024"));

    const QStringList parts = render(QStringLiteral("{uuid} {uuid}")).text.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 2);
    for (const QString& part : parts)
        EXPECT_TRUE(lowerUuid.match(part).hasMatch()) << part.toStdString();
    // Each marker draws its own UUID, even within one text.
    EXPECT_NE(parts[0], parts[1]);
}

TEST(SnippetRendererTest, PlacesTheCaretAtTheFirstCursorMarker)
{
    // In "a{cursor}bc" two characters follow the caret, so the offset is 2. Later markers are
    // removed without moving it, and without a marker the offset is 0, the end of the text. The
    // flag, the accented e and "!" count as 3 although they take seven UTF-16 units. A date after
    // the marker counts as expanded: "Jan 5, 2024" gives 11.
    const struct {
        const char* text;
        const char* expected;
        int offset;
    } cases[] = {
        { "Best,\n{cursor}", "Best,\n", 0 },
        { "a{cursor}bc", "abc", 2 },
        { "a{cursor}b{cursor}c", "abc", 2 },
        { "{cursor}", "", 0 },
        { "no marker", "no marker", 0 },
        // Offsets count user-perceived characters: a flag and an accented letter are one each.
        { "x{cursor}\U0001F1E9\U0001F1EAe\u0301!", "x\U0001F1E9\U0001F1EAe\u0301!", 3 },
        { "{cursor}{date}", "Jan 5, 2024", 11 },
    };
    for (const auto& test : cases)
        EXPECT_EQ(render(QString::fromUtf8(test.text)), (ExpandedSnippet { QString::fromUtf8(test.expected), test.offset }))
            << test.text;
}

TEST(SnippetRendererTest, InsertsTheClipboardVerbatim)
{
    // Without a clipboard the marker vanishes and leaves nothing in its place.
    EXPECT_EQ(render(QStringLiteral("[{clipboard}]")).text, QStringLiteral("[]"));
    EXPECT_EQ(render(QStringLiteral("[{clipboard}]"), QStringLiteral("pasted")).text, QStringLiteral("[pasted]"));

    // Copied text is data: its braces are neither expanded nor taken as the caret mark.
    const QString copied = QStringLiteral("{uuid} {cursor} {date} {clipboard}");
    // Only the snippet's own marker sets the caret, with just "?" after it, hence 1; the {cursor}
    // inside the copied text would give a larger offset.
    EXPECT_EQ(render(QStringLiteral("{clipboard}!{cursor}?"), copied), (ExpandedSnippet { copied + "!?", 1 }));
}

TEST(SnippetRendererTest, LeavesOtherBracesAlone)
{
    // A marker counts only when spelled exactly, in lower case, without inner spaces and with its
    // closing brace. The unclosed "{cursor" stays as text and leaves the offset at 0.
    const char* untouched[] = { "{Date}", "{ date }", "{DATE}", "{dates}", "{", "}{", "{{}}", "{unknown}", "{cursor" };
    for (const char* text : untouched)
        EXPECT_EQ(render(QString::fromUtf8(text)), (ExpandedSnippet { QString::fromUtf8(text), 0 })) << text;
    // The inner pair is a marker of its own, so it expands and the outer braces stay.
    EXPECT_EQ(render(QStringLiteral("{{date}}")).text, QStringLiteral("{Jan 5, 2024}"));
}

} // namespace
