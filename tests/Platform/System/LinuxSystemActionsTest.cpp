/*
 * Checks LinuxSystemActions as the rest of the program meets it: which operations it offers, and
 * how their outcomes come back through completion functions. A private bus, a temporary home and a
 * folder of small scripts replace the real session, so restarting or emptying the trash has no
 * effect outside the test. Answers arrive through the event loop, so each test has to wait with
 * qWaitFor before it looks at a result.
 */
#include "Platform/System/LinuxSystemActions.h"

#include "support/PrivateDBus.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The availability checks walk this list, so a new operation is covered once it is added here.
constexpr SystemOperation allOperations[] = { SystemOperation::lockScreen, SystemOperation::sleep,
    SystemOperation::sleepDisplays, SystemOperation::restart, SystemOperation::shutDown, SystemOperation::logOut,
    SystemOperation::emptyTrash, SystemOperation::toggleHiddenFiles, SystemOperation::ejectAllDisks,
    SystemOperation::startScreenSaver, SystemOperation::openSettings, SystemOperation::openEmojiPicker };

class LinuxSystemActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        bin = home.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
    }

    // Both buses are the same private one, so a mock is reached whether it is looked for on the
    // session or the system bus. The desktop name is taken as it is, without upper-casing, so
    // callers pass it in capitals.
    SystemEnvironment environment(const QString& desktop, bool x11) const
    {
        SystemEnvironment environment;
        environment.sessionBus = bus.connection();
        environment.systemBus = bus.connection();
        environment.desktops = { desktop };
        environment.x11 = x11;
        environment.sessionId = QStringLiteral("c1");
        // Has to stay inside the test home, because emptying the trash really deletes files.
        environment.homeTrash = home.dataHome() + QStringLiteral("/Trash");
        const QString folder = bin;
        // Tools are looked up in the test's folder alone, so one counts as installed only after
        // tool() has written it.
        environment.findTool = [folder](const QString& name) { return QStandardPaths::findExecutable(name, { folder }); };
        return environment;
    }

    // With no body the script does nothing and exits with 0, which is enough where a tool merely
    // has to exist.
    void tool(const QString& name, const QString& body = QString()) const
    {
        QFile file(bin + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs one operation and waits for its completion, which must come back on this thread.
    SystemActionResult perform(SystemActions& actions, SystemOperation operation)
    {
        // Stays empty until the completion runs, which lets the checks below tell "not answered
        // yet" from an answer that is an error.
        std::optional<SystemActionResult> result;
        QThread* calledOn = nullptr;
        actions.perform(operation, [&](SystemActionResult r) {
            calledOn = QThread::currentThread();
            result = r;
        });
        EXPECT_FALSE(result.has_value()) << "the completion must not run inside perform()";
        // qWaitFor keeps the event loop turning; a plain sleep would block the thread on which the
        // completion has to arrive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        EXPECT_EQ(calledOn, QThread::currentThread());
        // After a timeout the caller gets an ordinary error instead of reading an empty optional.
        return result.value_or(std::unexpected(SystemActionError::failed(QStringLiteral("no answer"))));
    }

    TempHome home;
    PrivateDBus bus;
    QString bin;
};

} // namespace

TEST_F(LinuxSystemActionsTest, OffersOnlyWhatTheDesktopCanDo)
{
    {
        SCOPED_TRACE("a bare window manager without services or tools: only our own trash code");
        LinuxSystemActions actions(environment(QStringLiteral("OPENBOX"), false));
        // Emptying the trash is the one operation expected to work with no service and no tool.
        for (SystemOperation operation : allOperations)
            EXPECT_EQ(actions.isAvailable(operation), operation == SystemOperation::emptyTrash)
                << static_cast<int>(operation);
        EXPECT_FALSE(actions.isDarkModeAvailable());
        // An operation that is not offered can still be requested. It must answer through the
        // completion like the others, with a kind that tells "not available" from "failed".
        const auto refused = perform(actions, SystemOperation::restart);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, SystemActionError::Kind::notAvailable);
    }
    SCOPED_TRACE("GNOME on X11 with logind, UDisks2 and the usual tools");
    ASSERT_TRUE(bus.startMock({ QStringLiteral("-t"), QStringLiteral("logind") }, QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(bus.startMock({ QStringLiteral("-t"),
                                  QStringLiteral(QT_TESTCASE_SOURCEDIR "/Platform/System/udisks2_mock.py") },
        QStringLiteral("org.freedesktop.UDisks2")));
    // The scripts print nothing, so this part proves availability and not that the operations
    // work.
    for (const char* name : { "xset", "xdg-screensaver", "gsettings", "gnome-control-center", "gnome-characters" })
        tool(QString::fromLatin1(name));
    // A new object is built once the mocks and tools are in place; the one above belonged to the
    // bare desktop.
    LinuxSystemActions actions(environment(QStringLiteral("GNOME"), true));
    for (SystemOperation operation : allOperations)
        EXPECT_TRUE(actions.isAvailable(operation)) << static_cast<int>(operation);
    EXPECT_TRUE(actions.isDarkModeAvailable());
}

TEST_F(LinuxSystemActionsTest, RunsOperationsOffTheGuiThreadAndReportsTheirOutcome)
{
    // The trash layout of the freedesktop standard keeps the files themselves in "files". No
    // matching info entry is written, and the file still has to go.
    QDir().mkpath(home.dataHome() + QStringLiteral("/Trash/files"));
    QFile trashed(home.dataHome() + QStringLiteral("/Trash/files/old.txt"));
    ASSERT_TRUE(trashed.open(QIODevice::WriteOnly));
    trashed.close();
    // The exit code 4 stands for a tool that was found but did not succeed, so the error kind
    // below must be failed and not notAvailable.
    tool(QStringLiteral("xdg-screensaver"), QStringLiteral("exit 4"));

    LinuxSystemActions actions(environment(QStringLiteral("GNOME"), false));
    EXPECT_TRUE(perform(actions, SystemOperation::emptyTrash).has_value());
    EXPECT_FALSE(QFile::exists(trashed.fileName()));

    const auto screenSaver = perform(actions, SystemOperation::startScreenSaver);
    ASSERT_FALSE(screenSaver.has_value());
    EXPECT_EQ(screenSaver.error().kind, SystemActionError::Kind::failed);
}

TEST_F(LinuxSystemActionsTest, KeepAwakeRequestsTakeEffectInOrder)
{
    ASSERT_TRUE(bus.startMock({ QStringLiteral("-t"), QStringLiteral("logind") }, QStringLiteral("org.freedesktop.login1")));
    LinuxSystemActions actions(environment(QStringLiteral("GNOME"), false));
    int answers = 0;
    const auto count = [&](SystemActionResult result) {
        EXPECT_TRUE(result.has_value());
        ++answers;
    };
    // The three requests are sent without waiting in between. Run in order they end with on; if
    // the last two changed places, the result would be off.
    actions.setKeepAwake(true, count);
    actions.setKeepAwake(false, count);
    actions.setKeepAwake(true, count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 3; }, 10000));
    EXPECT_TRUE(actions.isKeepingAwake());
    actions.setKeepAwake(false, count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 4; }, 10000));
    EXPECT_FALSE(actions.isKeepingAwake());
    // The first and third requests each take a block, which makes two calls. One call would mean
    // that requests had been merged; releasing a block adds none, as it is not an Inhibit call.
    EXPECT_EQ(bus.calls(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                  QStringLiteral("Inhibit"))
                  .size(),
        2);
}
