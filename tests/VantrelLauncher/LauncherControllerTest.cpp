/*
 * Checks the panel's placement as plain arithmetic, with no window.
 */
#include "VantrelLauncher/Launcher/LauncherController.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherControllerTest, PanelIsCentredWithItsTopAFifthDownTheUsableArea)
{
    // For 1920 by 1080: (1920 - 700) / 2 = 610 and 1080 / 5 = 216. A height of 868 gives 173.6,
    // cut to 173.
    const struct {
        QRect area;
        QPoint origin;
    } cases[] = {
        { QRect(0, 0, 1920, 1080), QPoint(610, 216) },
        { QRect(0, 32, 1440, 868), QPoint(370, 32 + 173) },
        { QRect(1920, -200, 2560, 1400), QPoint(1920 + 930, -200 + 280) }, // a second screen above-right
    };
    for (const auto& c : cases)
        EXPECT_EQ(LauncherController::placement(c.area, QSize(700, 460)), c.origin) << c.area.x();
}

} // namespace
