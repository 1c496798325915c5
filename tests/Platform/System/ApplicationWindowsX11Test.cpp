#include "Platform/System/ApplicationWindows.h"

#include "Platform/X11/X11Connection.h"

#include <QProcess>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

namespace {

constexpr std::uint32_t iconicState = 3;

std::optional<std::uint32_t> clientWithClass(const QByteArray& windowClass)
{
    for (std::uint32_t window : X11Connection::windowListProperty(X11Connection::rootWindow(), "_NET_CLIENT_LIST"))
        if (X11Connection::wmClass(window).value(1) == windowClass)
            return window;
    return std::nullopt;
}

std::optional<std::uint32_t> wmState(std::uint32_t window)
{
    const X11Connection::Atom state = X11Connection::atom("WM_STATE");
    const auto bytes = X11Connection::property(window, state, state);
    if (!bytes || bytes->size() < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

class ApplicationWindowsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!X11Connection::isAvailable() || !X11Connection::hasWindowManager())
            GTEST_SKIP() << "needs an X server with a window manager";
    }
};

} // namespace

TEST_F(ApplicationWindowsX11Test, HidesAndClosesTheWindowsOfAnotherApplication)
{
    QProcess message;
    message.start(QStringLiteral("xmessage"), { QStringLiteral("-name"), QStringLiteral("vantrel-probe"),
                                                  QStringLiteral("Close me") });
    ASSERT_TRUE(message.waitForStarted());
    std::optional<std::uint32_t> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = clientWithClass("Xmessage")).has_value(); }, 10000));

    RunningApplication application;
    application.applicationId = QStringLiteral("Xmessage");
    application.windowClass = "Xmessage";
    EXPECT_EQ(ApplicationWindows::of(application), QList<std::uint32_t> { *window });
    EXPECT_TRUE(ApplicationWindows::isRegular(application));

    ASSERT_TRUE(ApplicationWindows::hide(application));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wmState(*window) == iconicState; }, 5000));

    ASSERT_TRUE(ApplicationWindows::close(application));
    EXPECT_TRUE(message.waitForFinished(10000)) << "xmessage should quit when its window is closed";

    // Another process id never matches, whatever the class.
    application.pid = ::getpid() + 100000;
    EXPECT_TRUE(ApplicationWindows::of(application).isEmpty());
}

TEST_F(ApplicationWindowsX11Test, ToolWindowsDoNotMakeAnOrdinaryApplication)
{
    QWindow tool;
    tool.setFlags(Qt::Tool);
    tool.resize(200, 100);
    tool.show();
    QWindow normal;
    normal.resize(200, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));

    RunningApplication ourselves;
    ourselves.pid = ::getpid();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ourselves.windowClass = X11Connection::wmClass(std::uint32_t(tool.winId())).value(1);
        return !ourselves.windowClass.isEmpty() && clientWithClass(ourselves.windowClass).has_value();
    }, 5000));
    EXPECT_FALSE(ApplicationWindows::isRegular(ourselves));

    normal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&normal));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ApplicationWindows::of(ourselves).size() == 1; }, 5000));
    EXPECT_EQ(ApplicationWindows::of(ourselves).value(0), std::uint32_t(normal.winId()));
}
