/*
 * Two ways of running a tool meet here. `execute` blocks until the tool ends or its time is up and
 * records how it ended, and `output` keeps only the text of such a run. `run` detaches the tool
 * and learns no more than whether it started. Calls share no state, because each builds its own
 * QProcess.
 */
#include "Platform/System/Shell.h"

#include <QProcess>

namespace Shell {

Execution execute(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    Execution result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return result;
    result.started = true;

    // QProcess keeps reading the pipe into its own buffer while it waits, so a tool that writes
    // more than a pipe buffer never stalls.
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        result.timedOut = true;
        process.kill();
        // kill() only requests the end. This wait reaps the child, so what it printed before the
        // timeout can be collected below.
        process.waitForFinished(-1);
    }
    result.standardOutput = process.readAllStandardOutput();
    // A crash or a timeout leaves `exitCode` at -1, so neither can pass for an exit with 0.
    if (!result.timedOut && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

QString output(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    return QString::fromUtf8(execute(program, arguments, timeout).standardOutput);
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace Shell
