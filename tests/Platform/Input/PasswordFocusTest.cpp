// Password focus against an accessibility bus of the test's own: a stand-in registry that takes
// event registrations and a stand-in application that moves its focus, answers role questions
// (when told to) and quits.

#include "Platform/Input/PasswordFocus.h"

#include "support/PrivateDBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QStringList>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr std::uint32_t textRole = 61; // a plain text field
const QString objectPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString field = objectPath + QStringLiteral("/1");
const QString passwordField = objectPath + QStringLiteral("/2");
const QString otherPasswordField = objectPath + QStringLiteral("/3");

// Plays the accessibility registry and notes the events that listeners ask for. As a virtual
// object it gets raw messages, so no interface has to be declared.
class FakeRegistry final : public QDBusVirtualObject {
public:
    QStringList events;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("RegisterEvent") || message.arguments().isEmpty())
            return false;
        events << message.arguments().constFirst().toString();
        // Qt sends no reply on behalf of a virtual object; without this line the caller would wait
        // until its call times out.
        connection.send(message.createReply());
        return true;
    }
};

// One program on the bus, with a connection (and so a bus name) of its own.
class FakeApplication final : public QDBusVirtualObject {
public:
    // Qt returns the existing connection when a name is already in use, so a random one is needed
    // to give each application its own connection and bus name.
    explicit FakeApplication(const QString& address)
        : m_name(QStringLiteral("fake-application-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, m_name);
        // SubPath makes this one object answer for each path below objectPath, so the fields need
        // no objects of their own.
        bus.registerVirtualObject(objectPath, this, QDBusConnection::SubPath);
    }
    ~FakeApplication() override { quit(); }

    QHash<QString, std::uint32_t> roles;
    bool holdAnswers = false;
    // Counts the questions that are held back as well, so a test can tell whether a role was asked
    // for again or remembered.
    int roleQuestions = 0;

    void focus(const QString& path, bool focused = true)
    {
        emitEvent(path, QStringLiteral("StateChanged"), QStringLiteral("focused"), focused ? 1 : 0);
    }
    void changeRole(const QString& path, std::uint32_t role)
    {
        // Stored before the event goes out, so that a question prompted by the event already gets
        // the new role.
        roles[path] = role;
        emitEvent(path, QStringLiteral("PropertyChange"), QStringLiteral("accessible-role"), 0);
    }
    // Answers the role questions held back so far.
    void answerHeld()
    {
        // The list is emptied before the answers go out, so no question is answered twice. The
        // role is looked up now, not as it was when the question came in.
        for (const QDBusMessage& question : std::exchange(m_held, {}))
            QDBusConnection(m_name).send(question.createReply(QVariant::fromValue(roles.value(question.path()))));
    }
    // Closing the connection makes its bus name vanish, which is all that other programs see of a
    // program quitting. The flag lets a test call this before the destructor does.
    void quit()
    {
        if (!m_quit)
            QDBusConnection::disconnectFromBus(m_name);
        m_quit = true;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("GetRole"))
            return false;
        ++roleQuestions;
        if (holdAnswers)
            m_held << message;
        else
            connection.send(message.createReply(QVariant::fromValue(roles.value(message.path()))));
        return true;
    }

private:
    // Builds the signal in the AT-SPI event layout: a detail string, two integers, a variant and a
    // dictionary. Just the detail and the first integer carry meaning here; the rest fill the
    // layout.
    void emitEvent(const QString& path, const QString& member, const QString& detail, int detail1)
    {
        QDBusMessage event = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
        event << detail << detail1 << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
        // Sent over the application's own connection, so the listener sees this application's bus
        // name as the sender.
        QDBusConnection(m_name).send(event);
    }

    QString m_name;
    QList<QDBusMessage> m_held;
    bool m_quit = false;
};

class PasswordFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        QDBusConnection connection = bus.connection();
        // The test's own connection takes the registry's name and path before PasswordFocus is
        // built, so its registration finds somebody to answer.
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.a11y.atspi.Registry")));
        ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/a11y/atspi/registry"), &registry));
        // Directs the accessibility client to the private bus instead of the desktop's, and so has
        // to be set before the object is created.
        qputenv("AT_SPI_BUS_ADDRESS", bus.address().toUtf8());
        focus = std::make_unique<PasswordFocus>();
        // Signals are not kept for later listeners, so a focus event sent before this point would
        // be lost.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->isListening(); }, 5000));
        application = std::make_unique<FakeApplication>(bus.address());
        application->roles = { { field, textRole },
                               { passwordField, PasswordFocus::passwordTextRole },
                               { otherPasswordField, PasswordFocus::passwordTextRole } };
    }
    void TearDown() override
    {
        focus.reset();
        application.reset();
        // The registry member is destroyed before the bus member, so it is taken off the
        // connection while both still exist.
        bus.connection().unregisterObject(QStringLiteral("/org/a11y/atspi/registry"));
        // The variable belongs to the whole process and would otherwise send later tests to a bus
        // that is gone.
        qunsetenv("AT_SPI_BUS_ADDRESS");
    }

    // Whether the focus settles on `expected` (D-Bus traffic is asynchronous both ways).
    bool settles(bool expected)
    {
        // Waits for the value to be reached, then checks after 100 ms that it has held. When the
        // value is already right, the first wait ends at once and the second check is what catches
        // a late change.
        return QTest::qWaitFor([&] { return focus->isPasswordFocused() == expected; }, 3000)
            && [&] {
                   QTest::qWait(100);
                   return focus->isPasswordFocused() == expected;
               }();
    }

    PrivateDBus bus;
    FakeRegistry registry;
    std::unique_ptr<PasswordFocus> focus;
    std::unique_ptr<FakeApplication> application;
};

TEST_F(PasswordFocusTest, FollowsTheFocusFromFieldToFieldAndAsksEachRoleOnce)
{
    EXPECT_TRUE(registry.events.contains("object:state-changed:focused"))
        << "applications send focus changes only to listeners the registry knows";
    EXPECT_FALSE(focus->isPasswordFocused());

    application->focus(passwordField);
    EXPECT_TRUE(settles(true));
    application->focus(field);
    EXPECT_TRUE(settles(false));
    application->focus(passwordField);
    EXPECT_TRUE(settles(true));
    // Three focus changes but two questions: the second visit to the password field uses the role
    // learned on the first.
    EXPECT_EQ(application->roleQuestions, 2);

    // Losing the focus ends it; another object losing it (the old field's late event) does not.
    application->focus(field, false);
    EXPECT_TRUE(settles(true));
    application->focus(passwordField, false);
    EXPECT_TRUE(settles(false));
}

TEST_F(PasswordFocusTest, AnUnansweredRoleCountsAsPasswordAndALateAnswerForAnEarlierFocusIsDropped)
{
    application->holdAnswers = true;
    application->focus(passwordField);
    EXPECT_TRUE(settles(true)) << "until the role is known, nothing typed is acted on";
    // Affects new questions only; the one about the password field stays held until answerHeld()
    // is called.
    application->holdAnswers = false;
    application->focus(field);
    ASSERT_TRUE(settles(false));

    // Sends the password role for a field that no longer has the focus, which must not mark the
    // plain field as a password field.
    application->answerHeld();
    EXPECT_TRUE(settles(false)) << "the password field's answer came after the focus had moved on";

    // An object that never answers stops blocking at the time limit.
    application->holdAnswers = true;
    // A field not visited before, because a role that is already known would need no question and
    // so could not time out.
    application->focus(otherPasswordField);
    EXPECT_TRUE(settles(true));
    // The limit for a role answer plus three seconds of slack for the bus and the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !focus->isPasswordFocused(); },
                                int(PasswordFocus::roleTimeout.count()) + 3000));
}

TEST_F(PasswordFocusTest, AFieldThatStartsHidingWhatIsTypedBecomesAPasswordField)
{
    application->focus(field);
    ASSERT_TRUE(settles(false));
    // The focus does not move here; the change of role alone has to alter the result, in both
    // directions.
    application->changeRole(field, PasswordFocus::passwordTextRole);
    EXPECT_TRUE(settles(true));
    application->changeRole(field, textRole);
    EXPECT_TRUE(settles(false));
}

TEST_F(PasswordFocusTest, AProgramThatQuitsWithTheFocusInItsPasswordFieldLetsGo)
{
    application->focus(passwordField);
    ASSERT_TRUE(settles(true));
    // No event reports the focus as lost, so the disappearing bus name is the only sign there is.
    application->quit();
    EXPECT_TRUE(settles(false));
}

TEST(PasswordFocusWithoutBusTest, NoBusMeansNotListeningAndNoPasswordField)
{
    qputenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-test-bus");
    PasswordFocus focus;
    // Gives a connection attempt time to fail, so that the checks do not pass merely because
    // nothing has happened yet.
    QTest::qWait(500);
    EXPECT_FALSE(focus.isListening());
    EXPECT_FALSE(focus.isPasswordFocused());
    qunsetenv("AT_SPI_BUS_ADDRESS");
}

} // namespace
