#include "Platform/System/ApplicationControl.h"

#include "Platform/System/ApplicationWindows.h"
#include "VantrelCore/SystemMetrics/ProcFs.h"
#include "VantrelCore/SystemMetrics/ProcessControl.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString nothingToQuit = QStringLiteral("That application is no longer running.");

QString displayName(const RunningApplication& application)
{
    return application.name.isEmpty() ? QStringLiteral("That application") : application.name;
}

// What the user is told when the window's process id cannot be trusted to mean a process here.
QString notLocal(const RunningApplication& application, bool asked)
{
    return asked ? QStringLiteral("%1 does not run as a process of this computer; its windows were asked to close instead.")
                       .arg(displayName(application))
                 : QStringLiteral("%1 does not run as a process of this computer, so Vantrel can't quit it.")
                       .arg(displayName(application));
}

// The process as it is now; none when it is gone.
std::optional<ProcessSample> sample(std::int64_t pid)
{
    if (pid < 1 || pid > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::string text;
    if (!ProcFs::read(folder + "/stat", text))
        return std::nullopt;
    const auto stat = ProcFs::parseStat(text);
    if (!stat)
        return std::nullopt;
    ProcessSample process;
    process.id = std::int32_t(pid);
    process.name = QString::fromUtf8(stat->comm.data(), qsizetype(stat->comm.size()));
    process.startTime = stat->startTime;
    return process;
}

bool isProtected(std::int64_t pid)
{
    if (pid < 2 || pid == ::getpid())
        return true;
    const auto process = sample(pid);
    return process && !ProcessControl::canTerminate(*process);
}

} // namespace

namespace ApplicationControl {

std::expected<void, QString> quit(const RunningApplication& application)
{
    if (application.isCurrentProcess() || (application.pid != 0 && isProtected(application.pid)))
        return std::unexpected(ProcessControl::protectionMessage());
    if (ApplicationWindows::close(application))
        return {};
    if (!ApplicationWindows::namesLocalProcess(application))
        return std::unexpected(notLocal(application, false));
    const auto process = sample(application.pid);
    if (!process)
        return std::unexpected(nothingToQuit);
    // The guarded signal: it re-checks that the id still names the process read just now.
    if (auto sent = ProcessControl::terminate(*process); !sent)
        return std::unexpected(sent.error().description());
    return {};
}

std::expected<void, QString> forceQuit(const RunningApplication& application)
{
    if (application.isCurrentProcess() || isProtected(application.pid))
        return std::unexpected(ProcessControl::protectionMessage());
    // The kill signal goes only to a process known to own the window; any other is asked politely.
    if (!ApplicationWindows::namesLocalProcess(application))
        return std::unexpected(notLocal(application, ApplicationWindows::close(application)));
    const auto process = sample(application.pid);
    if (!process)
        return std::unexpected(nothingToQuit);
    // The descriptor pins the process read above: a reused id makes the checks below fail
    // instead of the kill reaching a newcomer.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(process->id), 0));
    if (pidfd < 0)
        return std::unexpected(errno == ESRCH ? nothingToQuit : QString::fromLocal8Bit(std::strerror(errno)));
    const auto pinned = sample(process->id);
    std::expected<void, QString> result;
    if (!pinned || pinned->startTime != process->startTime)
        result = std::unexpected(nothingToQuit);
    else if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0)
        result = std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(pidfd);
    return result;
}

} // namespace ApplicationControl
