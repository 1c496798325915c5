#include "VantrelLauncher/Onboarding/LaserHeaderModel.h"
#include "VantrelLauncher/Onboarding/LaserTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using namespace LaserTiming;

TEST(LaserTimingTest, FrontFallsFromAboveTheTopToBeyondTheSurfaceAccelerating)
{
    const struct {
        double seconds;
        double front;
    } cases[] = {
        { -1.0, -0.15 }, // before the start it waits above the top edge
        { 0.0, -0.15 },
        { 0.625, -0.15 + 1.45 * std::pow(0.5, 1.3) },
        { 1.25, 1.30 },
        { 3.0, 1.30 }, // and stays beyond the surface
    };
    for (const auto& c : cases)
        EXPECT_NEAR(frontPosition(c.seconds), c.front, 1e-9) << c.seconds;
    // Half the time covers less than half the way: it accelerates.
    EXPECT_LT(frontPosition(0.625) - frontStart, (frontEnd - frontStart) / 2);
    EXPECT_NEAR(frontPosition(surfaceHitTime()), surfaceLevel, 1e-9);
}

TEST(LaserTimingTest, ImpactBloomsFlashesAndSpreadsOnlyAfterTheFrontLands)
{
    const double hit = surfaceHitTime();
    for (const double before : { 0.0, hit * 0.5, hit - 1e-6 }) {
        EXPECT_EQ(bloom(before), 0) << before;
        EXPECT_EQ(flash(before), 0) << before;
        EXPECT_EQ(reach(before), 0) << before;
    }
    // The flash is up within 0.05 s and then fades with a 0.35 s time constant.
    EXPECT_NEAR(flash(hit + flashRise), 1, 1e-9);
    EXPECT_NEAR(flash(hit + flashRise + flashDecay), std::exp(-1), 1e-9);
    // The spring overshoots (damping below 1) and settles at full bloom.
    double peak = 0;
    for (double t = 0; t < 1.5; t += 0.005)
        peak = std::max(peak, bloom(hit + t));
    EXPECT_GT(peak, 1.0);
    EXPECT_NEAR(bloom(introLength), 1, 1e-6);
    EXPECT_DOUBLE_EQ(reach(hit + spreadDuration), 1);
    EXPECT_GT(reach(hit + spreadDuration / 4), 0.5) << "it eases out: most of the way early";
    // The end of the intro meets the settled picture without a jump.
    const Frame last = at(0, introLength - 1e-3);
    const Frame settledFrame = settled();
    EXPECT_NEAR(last.bloom, settledFrame.bloom, 1e-4);
    EXPECT_NEAR(last.flash, settledFrame.flash, 1e-4);
    EXPECT_NEAR(last.front, settledFrame.front, 1e-9);
}

TEST(LaserTimingTest, FrameTimeIsCappedAndTheFirstFrameCountsAsOneSixtieth)
{
    const struct {
        std::optional<double> measured;
        double expected;
    } cases[] = {
        { std::nullopt, 1.0 / 60 }, // first frame after a start or resume
        { 0.016, 0.016 },
        { 0.05, 0.05 },
        { 0.3, 0.05 },   // a stall moves the picture by the cap only
        { 12.0, 0.05 },
        { -0.01, 0.0 },  // a clock that went backwards moves nothing
        { std::nan(""), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(frameTime(c.measured), c.expected) << c.measured.value_or(-99);
}

TEST(LaserTimingTest, ScaleFollowsTheSmallerSideWithAFloorAndPixelsStayInBudget)
{
    const struct {
        double width, height, scale;
    } scales[] = {
        { 585, 507, 1.0 },
        { 580, 330, 330.0 / 507 }, // the header on the first page: the height decides
        { 580, 200, 200.0 / 507 },
        { 1170, 2000, 2.0 },       // the width decides
        { 50, 50, 0.2 },           // never below the floor
        { 0, 330, 0.2 },
    };
    for (const auto& c : scales)
        EXPECT_DOUBLE_EQ(pictureScale(c.width, c.height), c.scale) << c.width << "x" << c.height;

    const struct {
        double dpr, width, height, ratio;
    } ratios[] = {
        { 1, 580, 330, 1 },
        { 3, 580, 330, 2 },        // at most 2
        { 2, 1500, 800, 2048.0 / 1500 }, // the longer side stays within 2048 pixels
        { 1, 4096, 100, 0.5 },
    };
    for (const auto& c : ratios)
        EXPECT_DOUBLE_EQ(pixelRatio(c.dpr, c.width, c.height), c.ratio) << c.dpr << " " << c.width;
}

TEST(LaserTimingTest, ClockRunsOnlyWhileShownAndNeverWithReducedMotion)
{
    LaserHeaderModel header;
    header.advance(0.016);
    EXPECT_EQ(header.framesAdvanced(), 0u) << "nothing moves before the motion preference is known";

    header.setMotionPreference(false);
    header.setRunning(true);
    ASSERT_TRUE(header.animating());
    header.advance(5.0);
    EXPECT_DOUBLE_EQ(header.clock(), speed / 60) << "the first frame counts as 1/60 s";
    header.advance(5.0);
    EXPECT_DOUBLE_EQ(header.clock(), speed / 60 + speed * maxFrameTime);
    EXPECT_DOUBLE_EQ(header.frame().intro, 1.0 / 60 + maxFrameTime) << "the intro runs in real time";

    // Hidden, then shown again: the first frame back counts as 1/60 s again.
    header.setRunning(false);
    header.advance(0.02);
    const double before = header.clock();
    EXPECT_DOUBLE_EQ(before, speed / 60 + speed * maxFrameTime) << "a hidden header does not move";
    header.setRunning(true);
    header.advance(2.0);
    EXPECT_DOUBLE_EQ(header.clock(), before + speed / 60);

    // Reduced motion: the settled beam at once, standing still.
    header.setMotionPreference(true);
    EXPECT_FALSE(header.animating());
    EXPECT_EQ(header.frame(), settled());
    header.advance(0.016);
    EXPECT_EQ(header.frame(), settled());
}

} // namespace
