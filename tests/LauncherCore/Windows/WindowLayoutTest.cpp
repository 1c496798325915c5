/*
 * Checks the rectangles WindowLayout::frame derives from an area, the window's current frame and a
 * gap, then the names, shortcut hints and JSON form of the layouts. The geometry is covered by
 * hand-worked numbers, by a sweep that recomputes the expected frames over several areas and gaps,
 * and by gaps too large or meaningless to apply. Throughout, the area less the gap on each side is
 * the field; a tile takes its share of the field and then gives up another half gap on each of its
 * sides.
 */
#include "LauncherCore/Windows/WindowLayout.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares within a small tolerance, since thirds and tenths have no exact binary form and the two
// sides may round differently.
void expectRect(const QRectF& actual, const QRectF& expected, const std::string& context)
{
    constexpr double tolerance = 1e-9;
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << context;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << context;
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << context;
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << context;
}

// Names the layout, area and gap in a failure message, because the loops below run many
// combinations through the same line.
std::string describe(WindowLayout layout, const QRectF& area, double gap)
{
    return layout.rawValue().toStdString() + " on (" + std::to_string(area.x()) + ", " + std::to_string(area.y()) + ", "
        + std::to_string(area.width()) + ", " + std::to_string(area.height()) + ") gap " + std::to_string(gap);
}

// Starts at y = 25 and not at zero, so a layout that forgot the area's origin would show up.
const QRectF laptopArea(0, 25, 1440, 875);

TEST(WindowLayoutTest, WorkedExamples)
{
    struct Case {
        WindowLayout layout;
        QRectF area;
        QRectF current;
        double gap;
        QRectF expected;
    };
    const QRectF window(100, 100, 600, 400);
    // leftHalf with gap 8: the field is (8, 33, 1424, 859), its left half is 712 wide, and 4 off
    // each side gives (12, 37, 704, 851). The rows for center show that a window larger than the
    // field is cut down to it, while a smaller one keeps its size and is only moved.
    const Case cases[] = {
        { WindowLayout::leftHalf, laptopArea, window, 8, { 12, 37, 704, 851 } },
        { WindowLayout::rightHalf, laptopArea, window, 8, { 724, 37, 704, 851 } },
        { WindowLayout::maximize, laptopArea, window, 8, { 8, 33, 1424, 859 } },
        { WindowLayout::rightThird, laptopArea, window, 0, { 960, 25, 480, 875 } },
        { WindowLayout::rightThird, { 0, 0, 1000, 600 }, window, 0, { 2 * (1000.0 / 3), 0, 1000.0 / 3, 600 } },
        { WindowLayout::reasonableSize, laptopArea, window, 0, { 270, 142.5, 900, 640 } },
        // Narrower than 900 after the gap: the whole width; lower than 640: the whole height.
        { WindowLayout::reasonableSize, { 0, 0, 910, 2000 }, window, 8, { 8, 305.6, 894, 1388.8 } },
        { WindowLayout::reasonableSize, { 0, 0, 3000, 600 }, window, 0, { 600, 0, 1800, 600 } },
        { WindowLayout::center, laptopArea, { 0, 0, 2000, 1200 }, 0, laptopArea },
        { WindowLayout::center, laptopArea, { 0, 0, 2000, 1200 }, 8, { 8, 33, 1424, 859 } },
        { WindowLayout::center, laptopArea, { 900, 700, 600, 400 }, 8, { 420, 262.5, 600, 400 } },
        { WindowLayout::almostMaximize, laptopArea, window, 0, { 72, 68.75, 1296, 787.5 } },
    };
    for (const Case& c : cases)
        expectRect(c.layout.frame(c.area, c.current, c.gap), c.expected, describe(c.layout, c.area, c.gap));
}

// Each tile as a share of the field (the area less the gap): x, y, width, height.
struct Tile {
    WindowLayout layout;
    double x, y, width, height;
};

constexpr double third = 1.0 / 3;
// maximize is not in this table: it fills the field without giving up the further half gap that a
// tile does.
const Tile tiles[] = {
    { WindowLayout::leftHalf, 0, 0, 0.5, 1 },
    { WindowLayout::rightHalf, 0.5, 0, 0.5, 1 },
    { WindowLayout::topHalf, 0, 0, 1, 0.5 },
    { WindowLayout::bottomHalf, 0, 0.5, 1, 0.5 },
    { WindowLayout::leftThird, 0, 0, third, 1 },
    { WindowLayout::centerThird, third, 0, third, 1 },
    { WindowLayout::rightThird, 2 * third, 0, third, 1 },
    { WindowLayout::leftTwoThirds, 0, 0, 2 * third, 1 },
    { WindowLayout::rightTwoThirds, third, 0, 2 * third, 1 },
    { WindowLayout::topLeftQuarter, 0, 0, 0.5, 0.5 },
    { WindowLayout::topRightQuarter, 0.5, 0, 0.5, 0.5 },
    { WindowLayout::bottomLeftQuarter, 0, 0.5, 0.5, 0.5 },
    { WindowLayout::bottomRightQuarter, 0.5, 0.5, 0.5, 0.5 },
};

// Primary screens with and without panels, a screen left of and above the primary one, a 4K
// screen to the right, an odd size that does not divide evenly.
const QRectF areas[] = {
    laptopArea,
    { 0, 0, 1920, 1080 },
    { -1280, -200, 1280, 1024 },
    { 1920, 32, 3840, 2128 },
    { 37, 11, 1001, 767 },
};
// All of these leave ample room in the smallest area, so the sweep does not reach the case where a
// gap is ignored. With 0, field and area are the same.
const double gaps[] = { 0, 2, 8, 24 };

TEST(WindowLayoutTest, EveryLayoutOnSeveralDisplaysAndGaps)
{
    // Smaller than the field in each combination below, so center has to keep the 700 by 500 size.
    const QRectF current(10, 20, 700, 500);
    for (const QRectF& area : areas) {
        for (const double g : gaps) {
            const QRectF field = area.adjusted(g, g, -g, -g);
            const auto frame = [&](WindowLayout layout) { return layout.frame(area, current, g); };
            const auto centredOnField = [&](double width, double height) {
                return QRectF(field.center().x() - width / 2, field.center().y() - height / 2, width, height);
            };

            for (const Tile& tile : tiles) {
                // rightHalf on the 1920 by 1080 area with gap 8: the field is 1904 wide from x =
                // 8, so the tile starts at 8 + 952 + 4 = 964 and is 952 - 8 = 944 wide. It ends at
                // 1908, which is 12, or one and a half gaps, short of the edge.
                const QRectF expected(field.x() + tile.x * field.width() + g / 2, field.y() + tile.y * field.height() + g / 2,
                    tile.width * field.width() - g, tile.height * field.height() - g);
                expectRect(frame(tile.layout), expected, describe(tile.layout, area, g));
                // A tile keeps one and a half gaps from the edges of the area.
                EXPECT_GE(frame(tile.layout).left() - area.left(), 1.5 * g - 1e-9);
                // An inequality, because inner tiles such as centerThird stay much further away.
                // The 1e-9 allows for rounding.
                EXPECT_LE(frame(tile.layout).right(), area.right() - 1.5 * g + 1e-9);
            }
            // Neighbours are one gap apart.
            const std::pair<WindowLayout, WindowLayout> horizontal[] = {
                { WindowLayout::leftHalf, WindowLayout::rightHalf },
                { WindowLayout::leftThird, WindowLayout::centerThird },
                { WindowLayout::centerThird, WindowLayout::rightThird },
                { WindowLayout::leftThird, WindowLayout::rightTwoThirds },
                { WindowLayout::leftTwoThirds, WindowLayout::rightThird },
                { WindowLayout::topLeftQuarter, WindowLayout::topRightQuarter },
            };
            // Each neighbour gives up half a gap at the shared border, which adds up to one.
            // QRectF's right() and bottom() are the real edges, without the minus one of QRect, so
            // the plain difference is the gap.
            for (const auto& [left, right] : horizontal)
                EXPECT_NEAR(frame(right).left() - frame(left).right(), g, 1e-9) << describe(left, area, g);
            EXPECT_NEAR(frame(WindowLayout::bottomHalf).top() - frame(WindowLayout::topHalf).bottom(), g, 1e-9);
            EXPECT_NEAR(frame(WindowLayout::bottomLeftQuarter).top() - frame(WindowLayout::topLeftQuarter).bottom(), g, 1e-9);

            expectRect(frame(WindowLayout::maximize), field, describe(WindowLayout::maximize, area, g));
            expectRect(frame(WindowLayout::almostMaximize), centredOnField(0.9 * field.width(), 0.9 * field.height()),
                describe(WindowLayout::almostMaximize, area, g));
            expectRect(frame(WindowLayout::center), centredOnField(700, 500), describe(WindowLayout::center, area, g));
            // Wants 60% of the field's width and 70% of its height, but at least 900 by 640. The
            // field's own size is applied last and so wins over that minimum: a field 894 wide
            // gives 894, while one 1440 wide gives 900, since 864 is too small.
            expectRect(frame(WindowLayout::reasonableSize),
                centredOnField(std::min(std::max(0.6 * field.width(), 900.0), field.width()),
                    std::min(std::max(0.7 * field.height(), 640.0), field.height())),
                describe(WindowLayout::reasonableSize, area, g));
            // frame() is given just the one area, so for this layout it hands the window's frame
            // back unchanged.
            expectRect(frame(WindowLayout::nextDisplay), current, describe(WindowLayout::nextDisplay, area, g));
        }
    }
}

TEST(WindowLayoutTest, NextDisplayKeepsTheCurrentFrame)
{
    // Lies far outside the 10 by 10 area, and the gaps include a huge and a negative one, so any
    // clamping or insetting would change it.
    const QRectF current(-300.5, 4000, 12, 7);
    for (const double g : { 0.0, 8.0, 1e6, -5.0 })
        EXPECT_EQ(WindowLayout(WindowLayout::nextDisplay).frame(QRectF(0, 0, 10, 10), current, g), current);
}

TEST(WindowLayoutTest, GapThatLeavesNoRoomIsIgnored)
{
    struct Case {
        QRectF area;
        double gap;
        QList<WindowLayout> fallBack; // the layouts the gap leaves no room for
    };
    const QRectF window(0, 0, 50, 50);
    QList<WindowLayout> all = WindowLayout::allCases();
    // nextDisplay returns the window's own frame whatever the area, so the containment check below
    // would not hold for it.
    all.removeAll(WindowLayout::nextDisplay);
    // The last two gaps are not usable lengths. NaN makes comparisons false, so a plain test for a
    // negative gap would let it through, and -8 would push tiles out of the area. Both must give
    // the same frames as gap 0.
    const Case cases[] = {
        // Twice the gap fills the height: nothing fits.
        { { 0, 0, 400, 48 }, 24, all },
        // A 20-point field has room for a window, but not for a 20-point gap inside a third.
        { { 0, 0, 60, 500 }, 20, { WindowLayout::leftThird, WindowLayout::centerThird, WindowLayout::rightThird } },
        { { 5, 5, 100, 100 }, std::nan(""), all },
        { { 5, 5, 100, 100 }, -8, all },
    };
    for (const Case& c : cases) {
        for (const WindowLayout layout : all) {
            const QRectF target = layout.frame(c.area, window, c.gap);
            const std::string context = describe(layout, c.area, c.gap);
            EXPECT_GT(target.width(), 0) << context;
            EXPECT_GT(target.height(), 0) << context;
            // QRectF::contains accepts shared edges, so a frame that fills the whole area passes.
            EXPECT_TRUE(c.area.contains(target)) << context;
            // The fallback drops the gap altogether; it does not shrink it until the layout fits.
            if (c.fallBack.contains(layout))
                expectRect(target, layout.frame(c.area, window, 0), context);
        }
    }
    // Same area and gap as the thirds case above, yet here 60 - 40 leaves 20 and 500 - 40 leaves
    // 460. Whether the gap is dropped is therefore decided for each layout, not for the area as a
    // whole.
    expectRect(WindowLayout(WindowLayout::maximize).frame({ 0, 0, 60, 500 }, window, 20), { 20, 20, 20, 460 }, "maximize keeps its gap");
}

TEST(WindowLayoutTest, CasesTitlesAndHints)
{
    struct Row {
        WindowLayout layout;
        const char* rawValue;
        const char* title;
        const char* hint;
    };
    // Rows stand in the order of allCases(), which the loop compares by index, so a new layout
    // needs its row at the same position. A null hint means the layout has no default shortcut.
    const Row rows[] = {
        { WindowLayout::leftHalf, "leftHalf", "Left Half", "\u2303\u2325\u2190" },
        { WindowLayout::rightHalf, "rightHalf", "Right Half", "\u2303\u2325\u2192" },
        { WindowLayout::topHalf, "topHalf", "Top Half", "\u2303\u2325\u2191" },
        { WindowLayout::bottomHalf, "bottomHalf", "Bottom Half", "\u2303\u2325\u2193" },
        { WindowLayout::leftThird, "leftThird", "Left Third", "\u2303\u2325D" },
        { WindowLayout::centerThird, "centerThird", "Center Third", "\u2303\u2325F" },
        { WindowLayout::rightThird, "rightThird", "Right Third", "\u2303\u2325G" },
        { WindowLayout::leftTwoThirds, "leftTwoThirds", "Left Two Thirds", "\u2303\u2325E" },
        { WindowLayout::rightTwoThirds, "rightTwoThirds", "Right Two Thirds", "\u2303\u2325T" },
        { WindowLayout::topLeftQuarter, "topLeftQuarter", "Top Left Quarter", nullptr },
        { WindowLayout::topRightQuarter, "topRightQuarter", "Top Right Quarter", nullptr },
        { WindowLayout::bottomLeftQuarter, "bottomLeftQuarter", "Bottom Left Quarter", nullptr },
        { WindowLayout::bottomRightQuarter, "bottomRightQuarter", "Bottom Right Quarter", nullptr },
        { WindowLayout::maximize, "maximize", "Maximize", "\u2303\u2325\u21A9" },
        { WindowLayout::almostMaximize, "almostMaximize", "Almost Maximize", nullptr },
        { WindowLayout::center, "center", "Center", "\u2303\u2325C" },
        { WindowLayout::reasonableSize, "reasonableSize", "Reasonable Size", nullptr },
        { WindowLayout::nextDisplay, "nextDisplay", "Move to Next Display", nullptr },
    };
    const QList<WindowLayout>& all = WindowLayout::allCases();
    // Has to stop the test, because the loop indexes the list by row number.
    ASSERT_EQ(all.size(), std::size(rows));
    int withHint = 0;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(all[static_cast<qsizetype>(i)], row.layout) << "declaration order";
        EXPECT_EQ(row.layout.rawValue(), QLatin1String(row.rawValue));
        EXPECT_EQ(row.layout.id(), QLatin1String(row.rawValue));
        EXPECT_EQ(row.layout.title(), QLatin1String(row.title));
        // The hints hold characters outside Latin-1, so they are read as UTF-8, unlike the names
        // and titles.
        EXPECT_EQ(row.layout.defaultShortcutHint(), row.hint ? std::optional(QString::fromUtf8(row.hint)) : std::nullopt);
        if (row.hint) {
            ++withHint;
            // Two modifier signs and one key, each a single UTF-16 unit.
            EXPECT_EQ(row.layout.defaultShortcutHint()->size(), 3);
        }
        EXPECT_EQ(WindowLayout::fromRawValue(QLatin1String(row.rawValue)), row.layout);
    }
    EXPECT_EQ(withHint, 11);
}

TEST(WindowLayoutTest, StoredFormIsTheExactCaseName)
{
    for (const WindowLayout layout : WindowLayout::allCases()) {
        // Wrapped in an array because a QJsonDocument takes an array or object at the top, not a
        // bare string.
        const QByteArray text = QJsonDocument(QJsonArray { layout.toJson() }).toJson(QJsonDocument::Compact);
        EXPECT_EQ(text, "[\"" + layout.rawValue().toLatin1() + "\"]");
        EXPECT_EQ(WindowLayout::fromJson(QJsonDocument::fromJson(text).array().first()), layout);
    }
    // Wrong case, the title in place of the name, stray spaces, an empty string and other JSON
    // types: reading neither trims nor folds case, and it answers with no value, not with a
    // default layout.
    const QJsonValue refused[] = { "LeftHalf", "Left Half", " leftHalf", "leftHalf ", "", "left_half", 0, QJsonValue::Null };
    for (const QJsonValue& value : refused) {
        EXPECT_EQ(WindowLayout::fromJson(value), std::nullopt) << qPrintable(value.toString());
        // fromRawValue takes text, so the number and the null are tried through fromJson alone.
        if (value.isString()) {
            EXPECT_EQ(WindowLayout::fromRawValue(value.toString()), std::nullopt);
        }
    }
}

} // namespace
