/*
 * Moves a real window on an X server and reads its frame back. The fixture publishes its tracker
 * as the shared one. A test then starts a window in a helper process, refreshes the tracker, calls
 * WindowManager::apply and compares the frame that X reports with the expected one.
 */
#include "Platform/Windows/WindowManager.h"
#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include "support/TestWindowProcess.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WindowManagerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without an
        // X connection.
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        WindowTracker::setShared(&tracker);
    }
    // The tracker is a member of the fixture and is destroyed after TearDown, so the shared
    // pointer is cleared while it still points at a live object.
    void TearDown() override { WindowTracker::setShared(nullptr); }
    X11WindowTracker tracker;
};

TEST_F(WindowManagerX11Test, ActiveWindowTakesEachLayoutsFrame)
{
    TestWindowProcess window;
    ASSERT_TRUE(window.start());
    tracker.refresh();
    const QRectF usable = QGuiApplication::primaryScreen()->availableGeometry();
    for (WindowLayout layout : WindowLayout::allCases()) {
        // Its result depends on the list of displays and not on one usable area; the next test
        // covers it.
        if (layout == WindowLayout::nextDisplay)
            continue;
        // Read again in each round, because the frame left by the previous layout is the starting
        // point of this one.
        const auto before = X11Connection::frameGeometry(window.window());
        ASSERT_TRUE(before);
        const QRect expected = WindowManager::integral(layout.frame(usable, QRectF(*before), 8));
        const auto moved = WindowManager::apply({ layout, 8 });
        ASSERT_TRUE(moved) << layout.rawValue().toStdString() << ": " << moved.error().description().toStdString();
        // The window manager carries out a move asynchronously, so the frame is polled for up to
        // three seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return X11Connection::frameGeometry(window.window()) == expected; }, 3000))
            << layout.rawValue().toStdString() << ": expected " << expected.x() << "," << expected.y() << " "
            << expected.width() << "x" << expected.height() << " got "
            << X11Connection::frameGeometry(window.window()).value_or(QRect()).x() << ","
            << X11Connection::frameGeometry(window.window()).value_or(QRect()).y() << " "
            << X11Connection::frameGeometry(window.window()).value_or(QRect()).width() << "x"
            << X11Connection::frameGeometry(window.window()).value_or(QRect()).height();
    }
}

TEST_F(WindowManagerX11Test, NextDisplayWithOneDisplayLeavesTheWindow)
{
    TestWindowProcess window;
    ASSERT_TRUE(window.start());
    tracker.refresh();
    const auto before = X11Connection::frameGeometry(window.window());
    const auto moved = WindowManager::apply({ WindowLayout::nextDisplay, 0 });
    EXPECT_TRUE(moved) << moved.error().description().toStdString();
    // Gives an unwanted move time to arrive; comparing at once could pass before it shows.
    QTest::qWait(200);
    EXPECT_EQ(X11Connection::frameGeometry(window.window()), before);
}

} // namespace
