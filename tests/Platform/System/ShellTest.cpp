/*
 * Starts real system programs through Shell and checks what comes back. Shell::output gives just
 * the decoded text, Shell::execute also reports start, exit code, time-out and raw bytes, and
 * Shell::run returns while the tool is still running. The time limits are wide, so they tell
 * waiting from not waiting even on a slow machine.
 */
#include "Platform/System/Shell.h"

#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ShellTest, OutputOfAMissingToolIsEmptyAtOnce)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Shell::output(QStringLiteral("/nonexistent/tool"), { QStringLiteral("x") }), QString());
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(Shell::execute(QStringLiteral("/nonexistent/tool"), {}).started);
}

TEST(ShellTest, ArgumentsReachTheToolAsTheyAreWithoutAShell)
{
    const QStringList arguments { QStringLiteral("$HOME"), QStringLiteral("a b; echo pwned"), QStringLiteral("`id`"),
        QStringLiteral("*") };
    // printf repeats its format for each further argument, so an argument that was split or
    // expanded would change the brackets or their text.
    EXPECT_EQ(Shell::output(QStringLiteral("/usr/bin/printf"), QStringList { QStringLiteral("[%s]") } + arguments),
        QStringLiteral("[$HOME][a b; echo pwned][`id`][*]"));
}

TEST(ShellTest, OutputKeepsStdoutOnlyAndSurvivesBadUtf8AndLargeOutput)
{
    // Standard error never mixes in; a failing tool still gives what it printed.
    const Shell::Execution failing = Shell::execute(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3") });
    EXPECT_TRUE(failing.started);
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_EQ(failing.standardOutput, QByteArray("out\n"));
    EXPECT_FALSE(failing.succeeded());

    const QString invalid = Shell::output(QStringLiteral("/usr/bin/printf"), { QStringLiteral("a\\377b\\n") });
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8: it decodes to one U+FFFD while its
    // neighbours survive.
    EXPECT_EQ(invalid, QStringLiteral("a\uFFFDb\n"));

    // Four megabytes: far more than a pipe buffer holds.
    const QString big = Shell::output(QStringLiteral("/usr/bin/head"), { QStringLiteral("-c"), QStringLiteral("4194304"),
                                                                          QStringLiteral("/dev/zero") });
    // The data is all NUL bytes, so the size also shows that the text is not cut at the first NUL.
    EXPECT_EQ(big.size(), 4194304);
}

TEST(ShellTest, AHungToolIsKilledAtTheTimeOutWithWhatItPrinted)
{
    QElapsedTimer timer;
    timer.start();
    // With exec, sleep takes over the shell's process, so killing that one process leaves no child
    // holding the output pipe open.
    const Shell::Execution run = Shell::execute(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("echo early; exec sleep 30") }, 300ms);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.succeeded());
    EXPECT_EQ(run.standardOutput, QByteArray("early\n"));
}

TEST(ShellTest, RunStartsWithoutWaitingAndIgnoresMissingTools)
{
    TempHome home;
    const QString marker = home.path() + QStringLiteral("/started");
    QElapsedTimer timer;
    timer.start();
    // The first argument after the script becomes $0, here the marker path. The sleep of 5 seconds
    // outlasts the limit of 2 below, so a run that waited would fail it.
    EXPECT_TRUE(Shell::run(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("touch \"$0\"; sleep 5"), marker }));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
    EXPECT_FALSE(Shell::run(QStringLiteral("/nonexistent/tool"), {}));
}
