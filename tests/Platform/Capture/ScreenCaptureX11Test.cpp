/*
 * Captures the window of a helper process on the X server, then repeats the request with a pid
 * meant to match no window, which has to yield the primary screen. The two pictures are recognised
 * by their scaled size alone.
 */
#include "Platform/Capture/ScreenCapture.h"
#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include "support/TestWindowProcess.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ScreenCaptureX11Test, CapturesTheApplicationsWindowElseTheDisplay)
{
    ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
    TestWindowProcess window;
    ASSERT_TRUE(window.start());
    const RunningApplication app = X11WindowTracker::applicationOf(window.window());
    const auto frame = X11Connection::frameGeometry(window.window());
    ASSERT_TRUE(frame);

    QObject context;
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // picture; a wait that times out fails the test and also ends as no picture.
    auto capture = [&](const std::optional<RunningApplication>& of) {
        std::optional<std::optional<QByteArray>> result;
        ScreenCapture::frontWindow(of, &context, [&](std::optional<QByteArray> jpeg) { result = jpeg; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        return result.value_or(std::nullopt);
    };
    const auto own = capture(app);
    ASSERT_TRUE(own);
    EXPECT_EQ(QImage::fromData(*own, "JPEG").size(), ScreenCapture::scaledSize(QSizeF(frame->size())));

    RunningApplication gone = app;
    gone.pid = 999999;
    const auto display = capture(gone);
    ASSERT_TRUE(display);
    EXPECT_EQ(QImage::fromData(*display, "JPEG").size(),
              ScreenCapture::scaledSize(QSizeF(QGuiApplication::primaryScreen()->geometry().size())));
}

} // namespace
