/*
 * Checks how SessionControl picks a D-Bus service for ending the session, locking, sleeping and
 * staying awake, and what it sends there. Tests start mocks of logind or of a desktop's session
 * manager on a private bus, build a SessionControl from an environment pointing at that bus, and
 * read the logged calls afterwards. The mocks only record or answer, so the machine is never
 * restarted or locked. Which services are running decides the expected route, so mocks are started
 * before the action under test.
 */
#include "Platform/System/SessionControl.h"

#include "support/PrivateDBus.h"

#include <QDBusArgument>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
// Ends in the session id c7, which must agree with the id in environment() and the one given to
// AddSession.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

class SessionControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started"; }

    SystemEnvironment environment() const
    {
        SystemEnvironment environment;
        environment.sessionBus = bus.connection();
        environment.systemBus = bus.connection();
        environment.sessionId = QStringLiteral("c7");
        // Finds no tool at all, so an action can succeed only over D-Bus.
        environment.findTool = [](const QString&) { return QString(); };
        return environment;
    }

    // Starts logind with a chosen answer to CanSuspend: "na" becomes the template parameter
    // {"CanSuspend": "na"}. The session is added afterwards, because the calls to lock or
    // terminate it need an object at sessionPath.
    void startLogind(const QString& canSuspend = QStringLiteral("yes"))
    {
        ASSERT_TRUE(bus.startMock({ QStringLiteral("-t"), QStringLiteral("logind"), QStringLiteral("-p"),
                                      QStringLiteral("{\"CanSuspend\": \"%1\"}").arg(canSuspend) },
            logind));
        // The user id is cast to uint so that it is sent with the unsigned type the method takes.
        const QDBusMessage added = bus.mock(logind, logindPath, QStringLiteral("AddSession"),
            { QStringLiteral("c7"), QStringLiteral("seat0"), uint(::getuid()), QStringLiteral("user"), true });
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    }

    // A session manager of a desktop, with the methods it is asked to run.
    void startPlainMock(const QString& name, const QString& path, const QString& interface,
        const QList<QStringList>& methods)
    {
        // Without a template the mock starts with no methods of its own, so each one has to be
        // added before it can be called.
        ASSERT_TRUE(bus.startMock({ name, path, interface }, name));
        for (const QStringList& method : methods) {
            // Each entry holds name, input signature, output signature and code. For example {
            // "Inhibit", "susu", "u", "ret = 42" } takes four arguments and answers with the
            // unsigned number 42. The empty first argument selects the mock's main interface.
            const QDBusMessage added = bus.mock(name, path, QStringLiteral("AddMethod"),
                { QString(), method[0], method[1], method[2], method[3] });
            ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
        }
    }

    int logindCalls(const QString& method) { return bus.calls(logind, logindPath, method).size(); }

    // Asks logind for the blocks held at this moment. The call log could not show that, since it
    // keeps old requests after their block has been released.
    int inhibitorCount()
    {
        QDBusMessage list = QDBusMessage::createMethodCall(logind, logindPath,
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
        const QDBusMessage answer = bus.connection().call(list);
        const QDBusArgument items = answer.arguments().value(0).value<QDBusArgument>();
        int count = 0;
        items.beginArray();
        while (!items.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            items.beginStructure();
            // The fields have to be read in the order and with the types of the reply, four
            // strings and two unsigned numbers, although none of the values is used.
            items >> what >> who >> why >> mode >> uid >> pid;
            items.endStructure();
            ++count;
        }
        items.endArray();
        return count;
    }

    PrivateDBus bus;
};

// One desktop for the table-driven test below: where its session manager lives, the methods to
// mock, and the calls that must arrive. The name appears only in failure messages.
struct SessionManagerCase {
    const char* name;
    QString service;
    QString path;
    QString interface;
    QList<QStringList> methods; // name, in, out, code
    // The method and arguments expected for restart, shut down and log out, in that order.
    QList<std::pair<QString, QVariantList>> expected;
};

} // namespace

TEST_F(SessionControlTest, EndsTheSessionThroughTheRunningDesktopsSessionManager)
{
    // The input signature fixes how many arguments the mock accepts: Xfce's Logout has "bb" and so
    // expects two booleans, here false and true. Xfce's interface name also differs from its
    // service name, unlike those of the other two.
    const QList<SessionManagerCase> cases {
        { "GNOME", QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
            QStringLiteral("org.gnome.SessionManager"),
            { { "Reboot", "", "", "" }, { "Shutdown", "", "", "" }, { "Logout", "u", "", "" } },
            { { "Reboot", {} }, { "Shutdown", {} }, { "Logout", { 1u } } } },
        { "Xfce", QStringLiteral("org.xfce.SessionManager"), QStringLiteral("/org/xfce/SessionManager"),
            QStringLiteral("org.xfce.Session.Manager"),
            { { "Restart", "b", "", "" }, { "Shutdown", "b", "", "" }, { "Logout", "bb", "", "" } },
            { { "Restart", { true } }, { "Shutdown", { true } }, { "Logout", { false, true } } } },
        { "Plasma", QStringLiteral("org.kde.Shutdown"), QStringLiteral("/Shutdown"), QStringLiteral("org.kde.Shutdown"),
            { { "logoutAndReboot", "", "", "" }, { "logoutAndShutdown", "", "", "" }, { "logout", "", "", "" } },
            { { "logoutAndReboot", {} }, { "logoutAndShutdown", {} }, { "logout", {} } } },
    };
    for (const SessionManagerCase& manager : cases) {
        SCOPED_TRACE(manager.name);
        PrivateDBus ownBus; // a fresh bus per desktop, so only one session manager runs
        ASSERT_TRUE(ownBus.isRunning());
        ASSERT_TRUE(ownBus.startMock({ manager.service, manager.path, manager.interface }, manager.service));
        for (const QStringList& method : manager.methods)
            ASSERT_EQ(ownBus.mock(manager.service, manager.path, QStringLiteral("AddMethod"),
                          { QString(), method[0], method[1], method[2], method[3] })
                          .type(),
                QDBusMessage::ReplyMessage);
        // The local variable hides the method of the same name, hence this->. Both buses are then
        // replaced, because the fixture's own bus has no session manager.
        SystemEnvironment environment = this->environment();
        environment.sessionBus = ownBus.connection();
        environment.systemBus = ownBus.connection();
        SessionControl control(environment);
        EXPECT_TRUE(control.canEndSession());
        // The order must match the expected list in each case, as both are read with the same
        // index.
        const SessionControl::EndAction actions[] = { SessionControl::EndAction::restart,
            SessionControl::EndAction::shutDown, SessionControl::EndAction::logOut };
        for (int i = 0; i < 3; ++i) {
            const auto ended = control.endSession(actions[i]);
            EXPECT_TRUE(ended.has_value()) << ended.error().description().toStdString();
            const auto calls = ownBus.calls(manager.service, manager.path, manager.expected[i].first);
            // Has to come before calls[0], which would be out of range if the method was never
            // called. It also rules out a request that was sent twice.
            ASSERT_EQ(calls.size(), 1) << manager.expected[i].first.toStdString();
            EXPECT_EQ(calls[0], manager.expected[i].second) << manager.expected[i].first.toStdString();
        }
    }
}

TEST_F(SessionControlTest, FallsBackToLogindWithoutASessionManager)
{
    // logind is the only service started here, so there is no session manager to prefer.
    startLogind();
    SessionControl control(environment());
    ASSERT_TRUE(control.canEndSession());
    ASSERT_TRUE(control.endSession(SessionControl::EndAction::restart).has_value());
    ASSERT_TRUE(control.endSession(SessionControl::EndAction::shutDown).has_value());
    ASSERT_TRUE(control.endSession(SessionControl::EndAction::logOut).has_value());
    // The expected value reads as one call with one argument. That true is logind's interactive
    // flag, which allows a password to be asked for if the action needs permission.
    EXPECT_EQ(bus.calls(logind, logindPath, QStringLiteral("Reboot")), QList<QVariantList> { { true } });
    EXPECT_EQ(bus.calls(logind, logindPath, QStringLiteral("PowerOff")), QList<QVariantList> { { true } });
    // Logging out concerns one session, so the call goes to the session object and not to the
    // manager.
    EXPECT_EQ(bus.calls(logind, sessionPath, QStringLiteral("Terminate")).size(), 1);

    // Without a screen saver service the screen is locked through the login session.
    ASSERT_TRUE(control.lock().has_value());
    EXPECT_EQ(bus.calls(logind, sessionPath, QStringLiteral("Lock")).size(), 1);
}

TEST_F(SessionControlTest, LocksThroughTheDesktopsScreenSaverFirst)
{
    // Both ways to lock are available, so the test shows which one is preferred. The last check
    // makes sure the screen is not locked a second time through logind.
    startLogind();
    ASSERT_TRUE(bus.startMock({ QStringLiteral("-t"), QStringLiteral("gnome_screensaver") }, QStringLiteral("org.gnome.ScreenSaver")));
    SessionControl control(environment());
    ASSERT_TRUE(control.lock().has_value());
    EXPECT_EQ(bus.calls(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("Lock")).size(), 1);
    EXPECT_TRUE(bus.calls(logind, sessionPath, QStringLiteral("Lock")).isEmpty());
}

TEST_F(SessionControlTest, SleepsOnlyWhereLogindCanSuspend)
{
    {
        // logind answers "na" when the machine cannot suspend. The request must then stop before
        // Suspend is sent, and not rely on logind to refuse it.
        startLogind(QStringLiteral("na"));
        SessionControl control(environment());
        const auto slept = control.suspend();
        ASSERT_FALSE(slept.has_value());
        EXPECT_EQ(slept.error().kind, SystemActionError::Kind::notAvailable);
        EXPECT_EQ(logindCalls(QStringLiteral("Suspend")), 0);
    }
    // The fixture's logind keeps answering "na", so the successful case gets a bus of its own.
    PrivateDBus other;
    // No session is added here, because suspending goes through the manager object.
    ASSERT_TRUE(other.startMock({ QStringLiteral("-t"), QStringLiteral("logind") }, logind));
    SystemEnvironment environment = this->environment();
    environment.systemBus = other.connection();
    environment.sessionBus = other.connection();
    ASSERT_TRUE(SessionControl(environment).suspend().has_value());
    EXPECT_EQ(other.calls(logind, logindPath, QStringLiteral("Suspend")), QList<QVariantList> { { true } });
}

TEST_F(SessionControlTest, KeepAwakeHoldsALogindBlockUntilReleased)
{
    startLogind();
    SessionControl control(environment());
    ASSERT_TRUE(control.canInhibit());
    ASSERT_TRUE(control.inhibit().has_value());
    EXPECT_TRUE(control.isInhibiting());
    // logind holds a block for as long as the file descriptor returned by Inhibit stays open, so
    // SessionControl has to keep it. Had it been dropped, the count would fall back to zero.
    EXPECT_EQ(inhibitorCount(), 1);
    // Asking again keeps the one block instead of stacking a second.
    ASSERT_TRUE(control.inhibit().has_value());
    EXPECT_EQ(inhibitorCount(), 1);
    const auto calls = bus.calls(logind, logindPath, QStringLiteral("Inhibit"));
    ASSERT_EQ(calls.size(), 1);
    // Inhibit takes what, who, why and mode. Positions 0 and 3 decide the effect; the two
    // descriptive texts between them are left unchecked.
    EXPECT_EQ(calls[0].value(0).toString(), QStringLiteral("sleep:idle"));
    EXPECT_EQ(calls[0].value(3).toString(), QStringLiteral("block"));

    control.uninhibit();
    EXPECT_FALSE(control.isInhibiting());
    // Releasing means closing the descriptor, which brings no reply to wait for. isInhibiting()
    // changes at once, but logind notices a little later, so the list is asked repeatedly for up
    // to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inhibitorCount() == 0; }, 5000));
}

TEST_F(SessionControlTest, KeepAwakeAlsoHoldsTheGnomeIdleInhibitor)
{
    startLogind();
    // The mock hands out 42 as its cookie, a value that can be recognised when it comes back.
    startPlainMock(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
        QStringLiteral("org.gnome.SessionManager"),
        { { "Inhibit", "susu", "u", "ret = 42" }, { "Uninhibit", "u", "", "" } });
    SessionControl control(environment());
    ASSERT_TRUE(control.inhibit().has_value());
    const auto inhibits = bus.calls(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
        QStringLiteral("Inhibit"));
    ASSERT_EQ(inhibits.size(), 1);
    // The flags are the fourth argument of "susu". GNOME uses 4 for suspend and 8 for idle, which
    // add up to 12.
    EXPECT_EQ(inhibits[0].value(3).toUInt(), 12u); // suspend and idle
    control.uninhibit();
    // GNOME's block ends when its cookie is returned, so exactly one call carrying 42 is expected.
    // There is no wait here: the call has to be logged by the time uninhibit() returns.
    EXPECT_EQ(bus.calls(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                  QStringLiteral("Uninhibit")),
        QList<QVariantList> { { 42u } });
}

TEST_F(SessionControlTest, NothingToTalkToIsReportedAsNotAvailable)
{
    // The bus runs but no service has been started on it, so each route has to be found missing.
    SessionControl control(environment());
    EXPECT_FALSE(control.canEndSession());
    EXPECT_FALSE(control.canLock());
    EXPECT_FALSE(control.canSuspend());
    EXPECT_FALSE(control.canInhibit());
    // The braces run all four requests, in this order, before the first result is checked.
    for (const auto& result : { control.endSession(SessionControl::EndAction::restart), control.lock(), control.suspend(),
             control.inhibit() }) {
        // Guards the next line, since error() may be read only when there is no value.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, SystemActionError::Kind::notAvailable);
    }
}
