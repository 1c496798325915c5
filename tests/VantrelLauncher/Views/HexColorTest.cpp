/*
 * Checks how written colours become a QColor: hex text through HexColor::parse, and tint names,
 * the word accent or hex through TintColor::resolve. Both tests compare returned values directly,
 * so they need no window and share no state.
 */
#include "VantrelLauncher/Views/HexColor.h"
#include "VantrelLauncher/Views/TintColor.h"

#include <gtest/gtest.h>

namespace {

TEST(HexColorTest, ReadsTheWrittenForms)
{
    // The three-digit form doubles its digits: in #f80, f gives ff, 8 gives 88 and 0 gives 00, so
    // it must equal this same colour.
    const QColor orange = QColor::fromRgb(0xff, 0x88, 0x00);
    const struct Case {
        QString text;
        std::optional<QColor> expected;
    } cases[] = {
        { "#ff8800", orange },
        { "ff8800", orange },
        { "  #FF8800\t", orange },
        { "#f80", orange },
        { "f80", orange },
        { "#ff880080", QColor::fromRgb(0xff, 0x88, 0x00, 128) },
        { "#00000000", QColor::fromRgb(0, 0, 0, 0) },
        // A plus sign counts toward the length and reads as part of the number.
        { "+12345", QColor::fromRgb(0x01, 0x23, 0x45) },
        { "#ff88", std::nullopt },
        { "##ff8800", std::nullopt },
        { "#ff88zz", std::nullopt },
        { "", std::nullopt },
        { "#", std::nullopt },
        { "ff8800\n", std::nullopt },
        { "#ff8800ff00", std::nullopt },
    };
    for (const Case& c : cases) {
        const std::optional<QColor> got = HexColor::parse(c.text);
        // Stops here when just one side holds a colour, since the dereferences below need both.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (got) {
            // rgba() includes the alpha, so #ff880080 must give 0x80, which is 128, from its last
            // two digits.
            EXPECT_EQ(got->rgba(), c.expected->rgba()) << c.text.toStdString();
        }
    }
}

TEST(HexColorTest, TintsNameSystemColoursTheAccentOrHex)
{
    const QColor accent = QColor::fromRgb(1, 2, 3);
    EXPECT_EQ(TintColor::resolve("accent", accent), accent);
    EXPECT_EQ(TintColor::resolve("#102030", accent), QColor::fromRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(TintColor::resolve("Orange", accent), TintColor::resolve("orange", accent));
    // Without this, a resolver that gave grey for both spellings of orange would pass the
    // comparison above.
    EXPECT_NE(TintColor::resolve("orange", accent), TintColor::resolve("blue", accent));
    // An unknown name is the neutral grey.
    EXPECT_EQ(TintColor::resolve("chartreuse-ish", accent), TintColor::resolve("gray", accent));
}

} // namespace
