#include "Platform/Windows/WindowManager.h"

#include <gtest/gtest.h>

namespace {

using WindowManager::Display;

TEST(WindowManagerTest, WindowGoesToTheDisplayHoldingMostOfIt)
{
    const QList<Display> displays {
        { QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800) },
        { QRectF(1000, 0, 1000, 800), QRectF(1000, 0, 1000, 800) },
    };
    const struct {
        QRectF window;
        qsizetype display;
    } cases[] = {
        { QRectF(900, 100, 400, 300), 1 },  // more on the second
        { QRectF(700, 100, 400, 300), 0 },  // more on the first
        { QRectF(800, 100, 400, 300), 0 },  // equal parts: the earlier display
        { QRectF(5000, 5000, 10, 10), 0 },  // on no display: the main one
        { QRectF(1200, -50, 100, 100), 1 }, // partly above every display
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowManager::displayFor(c.window, displays), c.display) << c.window.x();
}

TEST(WindowManagerTest, NextDisplayKeepsTheRelativePlaceAndRoundsOutward)
{
    const QList<Display> displays {
        { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) },
        { QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080) },
    };
    EXPECT_EQ(WindowManager::targetFrame({ WindowLayout::nextDisplay, 8 }, QRectF(100, 125, 800, 600), displays),
              QRect(1573, 123, 801, 601));
    // From the last display it wraps to the first, shrunk to fit.
    const auto back = WindowManager::targetFrame({ WindowLayout::nextDisplay, 0 }, QRectF(1440, 0, 2000, 1300), displays);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(1440, 875));
    EXPECT_EQ(back->topLeft(), QPoint(0, 25));
    // One display or none: the window stays.
    EXPECT_FALSE(WindowManager::targetFrame({ WindowLayout::nextDisplay, 0 }, QRectF(0, 0, 10, 10), displays.mid(0, 1)));
    EXPECT_FALSE(WindowManager::targetFrame({ WindowLayout::leftHalf, 0 }, QRectF(0, 0, 10, 10), {}));
}

TEST(WindowManagerTest, LayoutsUseTheChosenDisplaysUsableArea)
{
    const QList<Display> displays {
        { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) },
        { QRectF(0, -1080, 1920, 1080), QRectF(0, -1080, 1920, 1050) }, // stacked above the main one
    };
    EXPECT_EQ(WindowManager::targetFrame({ WindowLayout::leftHalf, 8 }, QRectF(10, 40, 300, 200), displays),
              QRect(12, 37, 704, 851));
    EXPECT_EQ(WindowManager::targetFrame({ WindowLayout::maximize, 0 }, QRectF(10, -900, 300, 200), displays),
              QRect(0, -1080, 1920, 1050));
    // Thirds of an area that does not divide evenly are rounded outward.
    EXPECT_EQ(WindowManager::targetFrame({ WindowLayout::rightThird, 0 }, QRectF(10, 40, 300, 200),
                                         { { QRectF(0, 0, 1000, 700), QRectF(0, 0, 1000, 700) } }),
              QRect(666, 0, 334, 700));
}

TEST(WindowManagerTest, FailuresSayWhatHappenedTheLinuxWay)
{
    EXPECT_EQ(WindowManager::Failure { WindowManager::Failure::Kind::noWindow }.description(),
              QStringLiteral("No window to move."));
    EXPECT_FALSE(WindowManager::Failure { WindowManager::Failure::Kind::noPermission }.description().contains(
        QLatin1String("System Settings")));
}

TEST(WindowManagerTest, WithoutX11NothingMovesAndPermissionIsMissing)
{
    // This binary runs on the offscreen platform: no X connection.
    const auto result = WindowManager::apply({ WindowLayout::maximize, 0 });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, WindowManager::Failure::Kind::noPermission);
}

} // namespace
