#include "LauncherCore/Scripts/ScriptProcess.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// How often a waiting run looks at the clock and the cancel flag.
constexpr auto pollInterval = 50ms;

enum class Stage { running, asked, killed };

void signalGroup(qint64 pid, int signal)
{
    // Never signal our own group or "every process". The script leads a group of its own; the
    // direct signal covers a script that left that group.
    if (pid <= 1 || pid == ::getpid())
        return;
    ::kill(-static_cast<pid_t>(pid), signal);
    ::kill(static_cast<pid_t>(pid), signal);
}

} // namespace

QString ScriptProcess::cutMarker()
{
    return QStringLiteral("\n[Output cut after 1 MiB]");
}

ScriptResult ScriptProcess::run(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory, const ScriptRunLimits& limits,
                                const std::function<bool()>& isCanceled)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setWorkingDirectory(workingDirectory);
    // Its own process group, so stopping it also stops what it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return std::unexpected(ScriptError::launchFailure(process.errorString()));
    const qint64 pid = process.processId();

    QByteArray output;
    bool cut = false;
    const auto drain = [&] {
        const QByteArray chunk = process.readAll();
        if (cut || chunk.isEmpty())
            return;
        const qsizetype room = limits.outputLimit - output.size();
        if (chunk.size() > room) {
            output.append(chunk.first(std::max<qsizetype>(room, 0)));
            cut = true;
        } else {
            output.append(chunk);
        }
    };

    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point askedAt;
    Stage stage = Stage::running;
    // The run ends when the script itself exits; a background child still holding the pipe does
    // not keep it waiting, since the pipe is closed once the script is gone.
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(static_cast<int>(pollInterval.count()));
        drain();
        const Clock::time_point now = Clock::now();
        if (stage == Stage::running && (now - started >= limits.timeLimit || (isCanceled && isCanceled()))) {
            signalGroup(pid, SIGTERM);
            stage = Stage::asked;
            askedAt = now;
        } else if (stage == Stage::asked && now - askedAt >= limits.stopGrace) {
            signalGroup(pid, SIGKILL);
            stage = Stage::killed;
        }
    }
    drain();

    QString text = QString::fromUtf8(output).trimmed();
    if (cut)
        text += cutMarker();
    // A run ended by a signal reports the signal number as its status.
    const int status = process.exitCode();
    if (process.exitStatus() == QProcess::NormalExit && status == 0)
        return text;
    return std::unexpected(ScriptError::exited(status == 0 ? 1 : status, text));
}
