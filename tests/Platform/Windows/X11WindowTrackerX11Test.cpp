/*
 * Takes one X11WindowTracker through a change of focus and back: a foreign terminal window, a
 * window of the test process, then the terminal again. Each step waits for the X events to arrive
 * before it reads the tracker, so the order of the steps matters.
 */
#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include "support/TestWindowProcess.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(X11WindowTrackerX11Test, FollowsTheActiveWindowAndRemembersTheLastForeignOne)
{
    ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
    X11WindowTracker tracker;
    TestWindowProcess terminal({ QStringLiteral("--class"), QStringLiteral("xterm") });
    ASSERT_TRUE(terminal.start());
    // The result is optional and may be empty until the window is active, so it is tested before
    // it is dereferenced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.frontmostApplication() && tracker.frontmostApplication()->window == terminal.window(); }, 3000));
    const RunningApplication app = *tracker.frontmostApplication();
    // Both the id and the class come from the --class argument given to the helper above.
    EXPECT_EQ(app.applicationId, QStringLiteral("xterm"));
    EXPECT_EQ(app.windowClass, QByteArray("xterm"));
    EXPECT_TRUE(app.isTerminalEmulator());
    EXPECT_FALSE(app.isCurrentProcess());
    EXPECT_GT(app.pid, 0);

    // One of our own windows comes to front: it is frontmost, the terminal stays "previous".
    QWindow own;
    own.resize(200, 100);
    own.show();
    own.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.frontmostApplication() && tracker.frontmostApplication()->isCurrentProcess(); }, 3000));
    ASSERT_TRUE(tracker.previousApplication());
    EXPECT_EQ(tracker.previousApplication()->window, terminal.window());

    // Activating the remembered application brings its window back.
    QSignalSpy changes(&tracker, &WindowTracker::frontmostApplicationChanged);
    // The spy was created just before this call, so the earlier focus changes are not in its
    // count.
    EXPECT_TRUE(tracker.activate(*tracker.previousApplication()));
    // This check does not go through the tracker, which may learn of the change later. Its signal
    // is therefore awaited before its state is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == terminal.window(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() >= 1; }, 3000));
    EXPECT_EQ(tracker.frontmostApplication()->window, terminal.window());

    const auto running = tracker.runningApplications();
    EXPECT_TRUE(std::any_of(running.cbegin(), running.cend(), [&](const RunningApplication& a) { return a.window == terminal.window(); }));
}

} // namespace
