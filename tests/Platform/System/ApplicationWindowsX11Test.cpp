/*
 * Tests how an application is matched to its X11 windows, and that hiding, closing and force
 * quitting reach the right ones. Windows come from other processes (xmessage, the helper) or from
 * the test itself, and their state is read back from the X server. As the window manager and other
 * clients act in their own time, results are polled with the event loop running. The last test
 * rewrites the properties by which a window names its process, to prove that such a claim alone
 * never gets a process killed.
 */
#include "Platform/System/ApplicationWindows.h"

#include "Platform/System/ApplicationControl.h"
#include "support/TestWindowProcess.h"

#include "Platform/X11/X11Connection.h"

#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

namespace {

// The value that ICCCM gives WM_STATE for a minimized window.
constexpr std::uint32_t iconicState = 3;

// WM_CLASS holds the instance name and then the class, so value(1) is the class and is empty when
// the property is missing. The window manager keeps the client list, so a window is found only
// once it is managed; of several matches the first is returned.
std::optional<std::uint32_t> clientWithClass(const QByteArray& windowClass)
{
    for (std::uint32_t window : X11Connection::windowListProperty(X11Connection::rootWindow(), "_NET_CLIENT_LIST"))
        if (X11Connection::wmClass(window).value(1) == windowClass)
            return window;
    return std::nullopt;
}

// The property's type is an atom of the same name, hence the atom passed twice. Its first 32 bits
// are the state; a missing or shorter property gives nothing, which compares unequal to each
// state.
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

// Runs xprop to its end and reports whether it succeeded. The format gives the width and type,
// such as 8s for a string or 32c for a cardinal. Setting the property from outside replaces what
// Qt wrote for the window.
bool setProperty(std::uint32_t window, const QString& name, const QString& format, const QString& value)
{
    return QProcess::execute(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(window), QStringLiteral("-f"), name,
                                                        format, QStringLiteral("-set"), name, value })
        == 0;
}

class ApplicationWindowsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!X11Connection::isAvailable() || !X11Connection::hasWindowManager())
            GTEST_SKIP() << "needs an X server with a window manager";
    }
};

} // namespace

TEST_F(ApplicationWindowsX11Test, HidesAndClosesTheWindowsOfAnotherApplication)
{
    QProcess message;
    // The -name option changes only the instance part of WM_CLASS; the class stays "Xmessage",
    // which is what the search below looks for.
    message.start(QStringLiteral("xmessage"), { QStringLiteral("-name"), QStringLiteral("vantrel-probe"),
                                                  QStringLiteral("Close me") });
    ASSERT_TRUE(message.waitForStarted());
    std::optional<std::uint32_t> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = clientWithClass("Xmessage")).has_value(); }, 10000));

    // The pid is left unset, so the class alone has to find the window.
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
    // Created now but shown only further down, so that the first check sees the tool window alone.
    QWindow normal;
    normal.resize(200, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));

    RunningApplication ourselves;
    ourselves.pid = ::getpid();
    // Waits until the tool window is in the client list. Otherwise the application could count as
    // not regular just because no window of it was known yet.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ourselves.windowClass = X11Connection::wmClass(std::uint32_t(tool.winId())).value(1);
        return !ourselves.windowClass.isEmpty() && clientWithClass(ourselves.windowClass).has_value();
    }, 5000));
    EXPECT_FALSE(ApplicationWindows::isRegular(ourselves));

    normal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&normal));
    // The tool window is still open here, so a count of one shows that it is left out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ApplicationWindows::of(ourselves).size() == 1; }, 5000));
    EXPECT_EQ(ApplicationWindows::of(ourselves).value(0), std::uint32_t(normal.winId()));
}

// A window may name any process id: one shown over ssh -X names a process of the other computer,
// one from another process namespace an id of that namespace. Either id may belong to an
// unrelated local process, which must never get the kill signal.
TEST_F(ApplicationWindowsX11Test, ForceQuitSignalsOnlyTheLocalProcessThatOwnsTheWindow)
{
    // Plays the unrelated process whose id the windows will claim. It has to survive both rows.
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(bystander.waitForStarted());

    // In the first row the host name already gives the claim away. In the second the host is
    // right, and only the real client behind the window, this test, differs from the process
    // named.
    const struct {
        const char* what;
        QString machine;
    } cases[] = {
        { "a window of another computer", QStringLiteral("elsewhere.example.org") },
        { "a window of this computer whose client is another process", QSysInfo::machineHostName() },
    };
    for (const auto& c : cases) {
        QWindow window;
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.what;
        const auto id = std::uint32_t(window.winId());
        // Set after the window is exposed, when Qt has already written its own values, so that
        // these are the ones that stay.
        ASSERT_TRUE(setProperty(id, "WM_CLIENT_MACHINE", "8s", c.machine)) << c.what;
        ASSERT_TRUE(setProperty(id, "_NET_WM_PID", "32c", QString::number(bystander.processId()))) << c.what;
        // The window must be seen to name the bystander before force quit is tried, or the row
        // would prove nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return X11Connection::cardinalProperty(id, "_NET_WM_PID") == bystander.processId(); }, 5000));

        RunningApplication application;
        application.name = QStringLiteral("Probe");
        application.pid = bystander.processId();
        application.window = id;
        application.windowClass = X11Connection::wmClass(id).value(1);
        EXPECT_FALSE(ApplicationWindows::namesLocalProcess(application)) << c.what;

        // Reported as an error although the windows are asked to close, because no process was
        // killed.
        const auto forced = ApplicationControl::forceQuit(application);
        ASSERT_FALSE(forced.has_value()) << c.what;
        EXPECT_EQ(forced.error(), "Probe does not run as a process of this computer; its windows were asked to close instead.")
            << c.what;
        // The window belongs to this test, so the close request is handled by the event loop that
        // runs during this wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000)) << c.what << ": closed politely instead";
        // Gives a signal sent by mistake 300 ms to take effect before the state is checked.
        EXPECT_FALSE(bystander.waitForFinished(300)) << c.what;
        EXPECT_EQ(bystander.state(), QProcess::Running) << c.what;

        // Without a window left to close, quitting refuses rather than signalling.
        const auto quit = ApplicationControl::quit(application);
        ASSERT_FALSE(quit.has_value()) << c.what;
        EXPECT_EQ(quit.error(), "Probe does not run as a process of this computer, so Vantrel can't quit it.") << c.what;
        EXPECT_FALSE(bystander.waitForFinished(300)) << c.what;
    }

    // The process that owns its window on this computer is force quit.
    TestWindowProcess owner;
    ASSERT_TRUE(owner.start());
    RunningApplication application;
    application.pid = X11Connection::cardinalProperty(owner.window(), "_NET_WM_PID").value_or(0);
    application.window = owner.window();
    application.windowClass = X11Connection::wmClass(owner.window()).value(1);
    // A window without the pid property would give 0 above, so the test stops here instead of
    // going on with no process.
    ASSERT_GT(application.pid, 0);
    EXPECT_TRUE(ApplicationWindows::namesLocalProcess(application));
    EXPECT_TRUE(ApplicationControl::forceQuit(application).has_value());
    // The server destroys a client's windows when its connection ends, so the window going away
    // shows that the kill took effect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !X11Connection::isViewable(owner.window()); }, 5000));
    bystander.kill();
    bystander.waitForFinished(1000);
}
