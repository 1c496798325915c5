/*
 * Checks, with a clock moved by hand, that a filter lets a named action through once and refuses
 * repeats until 300 ms have passed.
 */
#include "VantrelLauncher/Shell/OnceFilter.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(OnceFilterTest, ANamedActionFiresAtMostOncePerInterval)
{
    // The bound is inclusive: 299 ms after the accepted firing is refused, 300 ms is accepted.
    const struct {
        std::chrono::milliseconds gap;
        bool secondAccepted;
    } cases[] = { { 0ms, false }, { 200ms, false }, { 299ms, false }, { 300ms, true }, { 350ms, true } };
    for (const auto& c : cases) {
        // The lambda captures now by reference, so adding to it moves the filter's time without
        // sleeping.
        auto now = std::chrono::steady_clock::time_point {} + 10s;
        OnceFilter filter([&] { return now; });
        EXPECT_TRUE(filter.accept(QStringLiteral("launcher")));
        now += c.gap;
        EXPECT_EQ(filter.accept(QStringLiteral("launcher")), c.secondAccepted) << c.gap.count();
    }
}

TEST(OnceFilterTest, DroppedFiringsDoNotExtendTheWindowAndNamesAreSeparate)
{
    auto now = std::chrono::steady_clock::time_point {} + 10s;
    OnceFilter filter([&] { return now; });
    EXPECT_TRUE(filter.accept(QStringLiteral("launcher")));
    now += 200ms;
    EXPECT_FALSE(filter.accept(QStringLiteral("launcher")));
    EXPECT_TRUE(filter.accept(QStringLiteral("note")));
    now += 100ms; // 300 ms after the accepted one, 100 ms after the dropped one
    EXPECT_TRUE(filter.accept(QStringLiteral("launcher")));
}

} // namespace
