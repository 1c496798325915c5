/*
 * Runs real shell scripts and checks what comes back as output, exit status or error kind. Each
 * test writes its scripts into a fresh folder, runs them with runAndWait or run, and compares the
 * ScriptResult. The first tests cover ordinary results, argument passing and the choice of
 * interpreter. The later ones cover runs that must be cut short: time limit, forced kill, a
 * lingering background child, too much output and cancellation. Those with a timer assert just an
 * upper bound, set well below the script's own sleep.
 */
#include "LauncherCore/Scripts/ScriptCommand.h"

#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Generous bounds that only a hanging run can exceed; they measure nothing.
constexpr qint64 hangMs = 15'000;

// Puts a shell line and a title tag before the body, then builds the command directly without
// going through parse or load. An open failure is reported with EXPECT because ASSERT cannot be
// used in a function that returns a value.
ScriptCommand makeScript(const QString& folder, const QString& name, const QByteArray& body, bool executable = true)
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n# @vantrel.title " + name.toUtf8() + "\n" + body);
    // Flushes the buffered text; the script may be run as soon as this function returns.
    file.close();
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    QFile::setPermissions(path, permissions);
    return ScriptCommand { QUrl::fromLocalFile(path), name, std::nullopt, ScriptCommand::Mode::inline_, std::nullopt };
}

// Two waits in sequence: after timeLimit the script is asked to stop, and after a further
// stopGrace it is killed. With these values a stubborn script is killed about 600 ms after its
// start.
ScriptRunLimits quickLimits()
{
    ScriptRunLimits limits;
    limits.timeLimit = 300ms;
    limits.stopGrace = 300ms;
    return limits;
}

class ScriptRunTest : public ::testing::Test {
protected:
    TempHome home;
    // Built from home, so it must stay declared after it: members are initialised in order of
    // declaration.
    QString folder = home.path() + QStringLiteral("/scripts");
    void SetUp() override { QDir().mkpath(folder); }
};

} // namespace

TEST_F(ScriptRunTest, ResultsAndFailures)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> output; // success
        int status = 0;                 // failure
        QString description = {};
    };
    // A failing script is described by what it printed, or by its status if it printed nothing.
    // Octal 377 is the byte 0xFF, which no valid UTF-8 contains, so it becomes U+FFFD. The cat row
    // would hang if standard input were left open, because cat reads until its end.
    const Case cases[] = {
        { "trims", "printf '  hello\\n\\n'\n", QStringLiteral("hello") },
        { "merges both streams", "echo out; echo err >&2; echo out2\n", QStringLiteral("out\nerr\nout2") },
        { "stderr and status 2", "echo 'no such city' >&2; exit 2\n", std::nullopt, 2, QStringLiteral("no such city") },
        { "silent status 3", "exit 3\n", std::nullopt, 3, QStringLiteral("Script exited with status 3.") },
        { "invalid UTF-8 replaced", "printf 'a\\377b'\n", QStringLiteral("a\uFFFDb") },
        { "runs in the home folder", "pwd\n", QDir::homePath() },
        { "no stdin to wait on", "cat; echo read-all\n", QStringLiteral("read-all") },
    };
    for (const Case& c : cases) {
        const ScriptResult result = makeScript(folder, QString::fromLatin1(c.name), c.body).runAndWait(std::nullopt);
        SCOPED_TRACE(c.name);
        // Stops here on a mismatch, so neither branch below reads the side of the result that is
        // not there.
        ASSERT_EQ(result.has_value(), c.output.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.output);
        } else {
            EXPECT_EQ(result.error().kind, ScriptError::Kind::nonZeroExit);
            EXPECT_EQ(result.error().status, c.status);
            EXPECT_EQ(result.error().description(), c.description);
        }
    }
}

TEST_F(ScriptRunTest, TheArgumentIsOneArgvElementNeverShellText)
{
    const QString marker = home.path() + QStringLiteral("/pwned");
    // Each command in this text would create the marker file if a shell ever expanded it. Spaces
    // and quotes are included because splitting or unquoting would change the count or the text
    // printed.
    const QString argument = QStringLiteral("a b; touch %1 $(touch %1) `touch %1` \"q\" 'x'").arg(marker);
    // printf repeats its format for each value, so one argument prints "1|" and the text with a
    // bar after it. Without an argument the count is 0 and the text is empty, giving "0||".
    const QByteArray body = "printf '%s|' \"$#\" \"$1\"\n";
    // Both ways of starting are covered: directly by the system, and through an interpreter when
    // the execute bit is missing.
    for (const bool executable : { true, false }) {
        const ScriptCommand script = makeScript(folder, QStringLiteral("args%1").arg(executable), body, executable);
        EXPECT_EQ(script.runAndWait(argument).value_or(QString()), QStringLiteral("1|") + argument + u'|');
        EXPECT_EQ(script.runAndWait(std::nullopt).value_or(QString()), QStringLiteral("0||"));
    }
    // Checked after all the runs: had any of them expanded the argument, the file would now exist.
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(ScriptRunTest, PlainFilesFollowTheirInterpreterLineElseTheShell)
{
    // Files without the execute bit, each with "@vantrel.title" in a comment its language reads.
    const struct {
        const char* name;
        QByteArray text;
        std::optional<QString> output; // none: the run fails to start
    } cases[] = {
        // The named interpreter runs, not the shell: dash has no BASH_VERSION.
        { "bash", "#!/bin/bash\n# @vantrel.title B\necho \"${BASH_VERSION:+bash} $0 $1\"\n", QStringLiteral("bash %1 arg") },
        // One optional argument after the interpreter, as the kernel passes it.
        { "env", "#!/usr/bin/env python3\n# @vantrel.title P\nimport sys\nprint(sys.argv[1:])\n", QStringLiteral("['arg']") },
        { "option", "#! /bin/sh -u\n# @vantrel.title U\necho \"$0 $1\"; echo \"$unset\"\n", std::nullopt },
        // Without an interpreter line the shell reads the file, its path first.
        { "shell", "# @vantrel.title S\necho \"$0 $1\"\n", QStringLiteral("%1 arg") },
        { "missing", "#!/nonexistent/interpreter\n# @vantrel.title M\n", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + u'/' + QString::fromLatin1(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        // Leaves out the execute bit, so the system will not start the file directly and its first
        // line has to be read to choose the program.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const ScriptCommand script { QUrl::fromLocalFile(path), QStringLiteral("T"), std::nullopt,
                                     ScriptCommand::Mode::inline_, std::nullopt };
        const ScriptResult result = script.runAndWait(QStringLiteral("arg"));
        if (c.output) {
            ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
            // The script's path is not known when the table is built, so "%1" stands for it in the
            // expected text and is filled in here.
            EXPECT_EQ(*result, c.output->contains(u"%1") ? c.output->arg(path) : *c.output);
        } else {
            ASSERT_FALSE(result.has_value()) << result->toStdString();
        }
    }
    // "sh -u" fails on the unset variable, which only the interpreter line's option makes an error.
    const ScriptResult strict = ScriptCommand { QUrl::fromLocalFile(folder + QStringLiteral("/option")), QStringLiteral("U"),
                                                std::nullopt, ScriptCommand::Mode::inline_, std::nullopt }.runAndWait(std::nullopt);
    // Runs the file that the loop left in the folder, this time without an argument. $1 is then
    // unset as well, so the first echo already ends the shell.
    ASSERT_FALSE(strict.has_value());
    // A non-zero exit shows that the interpreter did start and then gave up, unlike a launch
    // failure.
    EXPECT_EQ(strict.error().kind, ScriptError::Kind::nonZeroExit);

    // An executable file is started directly, so its first line picks the interpreter.
    const ScriptCommand direct = makeScript(folder, QStringLiteral("direct"), "echo \"$0\"\n", true);
    // When the system starts a script from its first line, it hands the script's path to the
    // interpreter, which shows up as $0.
    EXPECT_EQ(direct.runAndWait(std::nullopt).value_or(QString()), direct.url.toLocalFile());

    QFile file(folder + QStringLiteral("/missing-interpreter"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/nonexistent/interpreter\n# @vantrel.title X\n");
    file.close();
    // The execute bit makes this a direct start, so it is the system that rejects the missing
    // interpreter. That must be reported as a launch failure and not as an exit status.
    QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const ScriptCommand broken { QUrl::fromLocalFile(file.fileName()), QStringLiteral("X"), std::nullopt,
                                 ScriptCommand::Mode::inline_, std::nullopt };
    const ScriptResult result = broken.runAndWait(std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ScriptError::Kind::launchFailed);
    EXPECT_FALSE(result.error().description().isEmpty());
}

TEST_F(ScriptRunTest, TheTimeLimitStopsAScriptAndKeepsWhatItPrinted)
{
    const ScriptCommand slow = makeScript(folder, QStringLiteral("slow"), "echo before; sleep 30; echo after\n");
    QElapsedTimer timer;
    timer.start();
    const ScriptResult result = slow.runAndWait(std::nullopt, quickLimits());
    EXPECT_LT(timer.elapsed(), hangMs);
    ASSERT_FALSE(result.has_value());
    // 15 is the number of SIGTERM: this script does not trap it, so the polite request is enough
    // and no kill is needed.
    EXPECT_EQ(result.error().status, 15);
    EXPECT_EQ(result.error().output, QStringLiteral("before"));
}

TEST_F(ScriptRunTest, AScriptIgnoringTheStopRequestIsKilledWithItsChildren)
{
    const QString pidFile = home.path() + QStringLiteral("/child.pid");
    // An ignored signal stays ignored in child processes, so neither the shell, its helper nor
    // their sleeps react to SIGTERM. The helper's process id goes into a file because the test has
    // no other way to find it after the run.
    const QByteArray body = "trap '' TERM\n"
                            "sh -c 'trap \"\" TERM; sleep 60' &\n"
                            "echo $! > '" + pidFile.toUtf8() + "'\n"
                            "echo stubborn\n"
                            "while :; do sleep 0.05; done\n";
    QElapsedTimer timer;
    timer.start();
    const ScriptResult result = makeScript(folder, QStringLiteral("stubborn"), body).runAndWait(std::nullopt, quickLimits());
    EXPECT_LT(timer.elapsed(), hangMs);
    ASSERT_FALSE(result.has_value());
    // 9 is SIGKILL, which cannot be ignored; it is sent once the grace period has passed as well.
    EXPECT_EQ(result.error().status, 9);
    EXPECT_EQ(result.error().output, QStringLiteral("stubborn"));

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray childPid = file.readAll().trimmed();
    // The child of the killed group is gone too (at most a zombie awaiting its new parent).
    QElapsedTimer wait;
    wait.start();
    bool gone = false;
    // Polls because a killed process can remain visible for a moment after the run has returned.
    while (!gone && wait.elapsed() < hangMs) {
        QFile status(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(childPid)));
        // A stat file that cannot be opened means the process is gone. Otherwise the state letter
        // follows the program name in brackets, and Z marks a zombie, which has ended but has not
        // been collected.
        gone = !status.open(QIODevice::ReadOnly) || status.readAll().contains(") Z ");
        if (!gone)
            QThread::msleep(20);
    }
    EXPECT_TRUE(gone);
}

TEST_F(ScriptRunTest, ABackgroundChildHoldingTheOutputDoesNotHoldTheRun)
{
    // The helper inherits the script's output and keeps it open for 20 seconds. A run that waited
    // for the end of the output, and not for the script, would break the 10-second bound below.
    const ScriptCommand script =
        makeScript(folder, QStringLiteral("background"), "sleep 20 &\necho started the helper\n");
    QElapsedTimer timer;
    timer.start();
    const ScriptResult result = script.runAndWait(std::nullopt);
    EXPECT_LT(timer.elapsed(), 10'000);
    EXPECT_EQ(result.value_or(QString()), QStringLiteral("started the helper"));
}

TEST_F(ScriptRunTest, OutputKeptInMemoryIsCapped)
{
    // Five million characters are far above the limit of 1 << 20 = 1,048,576, and "end" comes
    // after them to show that the tail is dropped.
    const ScriptCommand loud =
        makeScript(folder, QStringLiteral("loud"), "head -c 5000000 /dev/zero | tr '\\000' 'a'\necho; echo end\n");
    const ScriptResult result = loud.runAndWait(std::nullopt);
    // Shortened because the description can hold everything the script printed.
    ASSERT_TRUE(result.has_value()) << result.error().description().left(200).toStdString();
    EXPECT_TRUE(result->endsWith(ScriptProcess::cutMarker()));
    // The marker is added on top of the limit, so the full 1,048,576 characters are kept.
    EXPECT_EQ(result->size(), (1 << 20) + ScriptProcess::cutMarker().size());
    EXPECT_FALSE(result->contains(QStringLiteral("end")));

    // Exactly at the limit nothing is cut.
    const ScriptCommand exact = makeScript(folder, QStringLiteral("exact"), "head -c 1048576 /dev/zero | tr '\\000' 'b'\n");
    // 1048576 bytes equal the limit exactly. The size would be larger if the marker had been
    // added.
    EXPECT_EQ(exact.runAndWait(std::nullopt).value_or(QString()).size(), 1 << 20);
}

TEST_F(ScriptRunTest, RunsOnAWorkerThreadAndStopsWhenCancelled)
{
    const ScriptCommand hello = makeScript(folder, QStringLiteral("hello"), "echo \"Hello, ${1:-world}\"\n");
    QFuture<ScriptResult> future = hello.run(QStringLiteral("Ada"));
    future.waitForFinished();
    EXPECT_EQ(future.result().value_or(QString()), QStringLiteral("Hello, Ada"));

    const ScriptCommand slow = makeScript(folder, QStringLiteral("slow"), "sleep 30\n");
    QFuture<ScriptResult> running = slow.run(std::nullopt);
    // Gives the worker time to start the script, so that the cancel meets a running process and
    // not a queued task.
    QThread::msleep(200);
    QElapsedTimer timer;
    timer.start();
    running.cancel();
    // Cancelling is just a request; waiting shows that the worker really ends. The result is not
    // read, since a cancelled future need not hold one.
    running.waitForFinished();
    EXPECT_LT(timer.elapsed(), hangMs);
}
