/*
 * Checks quitting and force quitting against real child processes, by how each child ended or by
 * the error returned. The applications carry a window class that no window has, so the process id
 * alone decides what happens. Protected ids and processes that have ended must give an error.
 */
#include "Platform/System/ApplicationControl.h"

#include "VantrelCore/SystemMetrics/ProcessControl.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

RunningApplication applicationOf(const QProcess& process)
{
    RunningApplication application;
    application.applicationId = QStringLiteral("test.child");
    application.pid = process.processId();
    application.windowClass = "NoSuchWindowClass";
    return application;
}

} // namespace

// Without windows (no X server here), quitting falls back to the termination signal.
TEST(ApplicationControlTest, QuitSendsTheTerminationSignalToAnApplicationWithoutWindows)
{
    QProcess child;
    child.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(child.waitForStarted());
    // Success means that the request was made, not that the child has ended, hence the separate
    // wait.
    ASSERT_TRUE(ApplicationControl::quit(applicationOf(child)).has_value());
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // For a child ended by a signal QProcess gives the signal's number as the exit code.
    EXPECT_EQ(child.exitCode(), SIGTERM);
}

TEST(ApplicationControlTest, ForceQuitKillsAnApplicationThatIgnoresTheTerminationSignal)
{
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done") });
    // The shell prints "ready" only after setting its trap. Without this wait the signal could
    // arrive first and end it.
    ASSERT_TRUE(child.waitForReadyRead(5000));
    ASSERT_TRUE(ApplicationControl::quit(applicationOf(child)).has_value());
    EXPECT_FALSE(child.waitForFinished(500)) << "the shell ignores the termination signal";
    ASSERT_TRUE(ApplicationControl::forceQuit(applicationOf(child)).has_value());
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitCode(), SIGKILL);
}

TEST(ApplicationControlTest, RefusesProtectedProcessesAndReportsOnesThatAreGone)
{
    const struct {
        std::int64_t pid;
        QString error;
    } cases[] = {
        { 1, ProcessControl::protectionMessage() },
        { ::getpid(), ProcessControl::protectionMessage() },
    };
    for (const auto& c : cases) {
        RunningApplication application;
        application.pid = c.pid;
        application.windowClass = "NoSuchWindowClass";
        // Both calls are made, in this order, before the loop body first runs.
        for (const auto& result : { ApplicationControl::quit(application), ApplicationControl::forceQuit(application) }) {
            ASSERT_FALSE(result.has_value()) << c.pid;
            EXPECT_EQ(result.error(), c.error) << c.pid;
        }
    }
    // The pid is left at its default. On POSIX a signal to process 0 goes to the caller's whole
    // process group, here the test run itself.
    RunningApplication unknown;
    unknown.windowClass = "NoSuchWindowClass";
    EXPECT_FALSE(ApplicationControl::forceQuit(unknown).has_value()) << "process 0 is never signalled";

    QProcess child;
    child.start(QStringLiteral("true"));
    ASSERT_TRUE(child.waitForStarted());
    // Taken while the child is still known, since processId() gives 0 once it has finished.
    const RunningApplication gone = applicationOf(child);
    // This also reaps the child; until then its id would still exist as a zombie.
    ASSERT_TRUE(child.waitForFinished(5000));
    for (const auto& result : { ApplicationControl::quit(gone), ApplicationControl::forceQuit(gone) }) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), QStringLiteral("That application is no longer running."));
    }
}
