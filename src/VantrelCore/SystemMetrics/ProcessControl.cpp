/*
 * Decides which processes may be ended and sends SIGTERM to those that may. Protection combines a
 * fixed set of names, the display manager found through its systemd unit, and the window manager
 * last given to setWindowManager(), which is kept in one static record. terminate() first asks
 * canTerminate(), then opens a process descriptor, compares the live process with the sample, and
 * signals through that descriptor. The descriptor has to be opened before the comparison, since
 * that order ties the checked process to the signalled one.
 */
#include "VantrelCore/SystemMetrics/ProcessControl.h"

#include "VantrelCore/SystemMetrics/ProcFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel cuts process names to 15 bytes.
constexpr qsizetype commLength = 15;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Debian 12's C library declares these without C linkage for C++, so they are called directly.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// With a null info pointer the kernel fills in the signal's details itself, as kill() does. A
// failure returns -1 and leaves the reason in errno.
int pidfdSendSignal(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Closes the descriptor on every way out of terminate(), which has several early returns. Copying
// is deleted because two owners would close the same number twice, and a negative value from a
// failed open is held but not closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The raw target of a link, "" when `path` is no link.
QString linkTarget(const QString& path)
{
    const std::optional<std::string> target = ProcFs::readLink(QFile::encodeName(path).toStdString());
    return target ? QFile::decodeName(QByteArray::fromStdString(*target)) : QString();
}

// Follows links below `root`, reading an absolute target as a path below the root too, so a
// copied tree resolves inside itself.
QString resolvedBelow(const QString& root, QString path)
{
    // Bounds the walk so that links pointing at each other end in an empty path, which then fails
    // to open.
    constexpr int maximumHops = 8;
    for (int hop = 0; hop < maximumHops; ++hop) {
        // `path` starts with a slash; mid(1) drops it because filePath() would return an absolute
        // path as it is and leave the root.
        const QString full = QDir(root).filePath(path.mid(1));
        const QString target = linkTarget(full);
        if (target.isEmpty())
            return full;
        // A relative target counts from the link's own folder: "/etc/a/x" pointing to "../y"
        // becomes "/etc/a/../y".
        path = target.startsWith(u'/') ? target : QFileInfo(path).path() + u'/' + target;
    }
    return QString();
}

struct WindowManager {
    QString name;
    std::int64_t pid = 0;
};

WindowManager& runningWindowManager()
{
    static WindowManager manager;
    return manager;
}

bool isWindowManager(const ProcessSample& process)
{
    const WindowManager& manager = runningWindowManager();
    // A pid of 0 means none is known, so matching falls through to the name.
    if (manager.pid > 0 && process.id == manager.pid)
        return true;
    // Two empty names would compare equal, so without this test an unnamed process would pass for
    // the window manager.
    if (manager.name.isEmpty() || process.name.isEmpty())
        return false;
    // The sample may carry the full name or the kernel's cut form: "enlightenment_start" also
    // matches "enlightenment_s".
    return process.name.compare(manager.name, Qt::CaseInsensitive) == 0
        || process.name.compare(manager.name.left(commLength), Qt::CaseInsensitive) == 0;
}

} // namespace

QString ProcessControl::protectionMessage()
{
    return QStringLiteral("Vantrel protects itself and critical system processes.");
}

QString ProcessControl::exitedMessage()
{
    return QStringLiteral("That process has already exited.");
}

QString ProcessControl::reusedMessage()
{
    return QStringLiteral("The PID now belongs to a different process, so Vantrel left it alone.");
}

QSet<QString> ProcessControl::displayManagerNames(const QString& root)
{
    QSet<QString> names;
    const QString unitLink = QStringLiteral("/etc/systemd/system/display-manager.service");
    // Only the first hop is read here, since the link's immediate target carries the unit's name:
    // "/lib/systemd/system/gdm.service" gives "gdm". The 8 chopped below is the length of
    // ".service".
    const QString target = linkTarget(QDir(root).filePath(unitLink.mid(1)));
    if (!target.isEmpty()) {
        QString unit = QFileInfo(target).fileName();
        unit.chop(unit.endsWith(QLatin1String(".service")) ? 8 : 0);
        if (!unit.isEmpty())
            names.insert(unit);
    }
    // The program can be named differently from its unit, so the unit file is read too:
    // "ExecStart=/usr/sbin/gdm3" adds "gdm3". If the file cannot be opened, the name from the link
    // still stands.
    QFile file(resolvedBelow(root, unitLink));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& rawLine : file.readAll().split('\n')) {
            const QByteArray line = rawLine.trimmed();
            if (!line.startsWith("ExecStart="))
                continue;
            // The 10 is the length of "ExecStart=". An empty assignment yields an empty name,
            // which is not inserted.
            QByteArray program = line.mid(10).trimmed().split(' ').value(0);
            // Prefixes that change how systemd runs the program, not its name.
            while (!program.isEmpty() && QByteArray("-@:+!").contains(program.front()))
                program.remove(0, 1);
            const QString name = QFileInfo(QString::fromUtf8(program)).fileName();
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    // The process name is cut to the kernel's length; protect that form as well.
    for (const QString& name : QSet<QString>(names)) {
        // The loop walks a copy of the set, because inserting into the set being walked could
        // invalidate its iterators.
        if (name.size() > commLength)
            names.insert(name.left(commLength));
    }
    return names;
}

const QSet<QString>& ProcessControl::protectedNames()
{
    // Built once, on the first call, so a display manager configured later is not picked up while
    // the program runs. Lookups are exact and case-sensitive, which is why a long name has to be
    // listed in its 15-byte form, as "gnome-session-b" is.
    static const QSet<QString> names = [] {
        QSet<QString> set {
            QStringLiteral("kernel_task"), QStringLiteral("launchd"), QStringLiteral("WindowServer"),
            QStringLiteral("loginwindow"),
            // Their loss ends the session on Linux.
            QStringLiteral("systemd"), QStringLiteral("kthreadd"), QStringLiteral("Xorg"),
            QStringLiteral("Xwayland"), QStringLiteral("dbus-daemon"), QStringLiteral("dbus-broker"),
            QStringLiteral("systemd-logind"),
            // Desktop shells and window managers: quitting one can end the session too.
            QStringLiteral("gnome-shell"), QStringLiteral("kwin_x11"), QStringLiteral("kwin_wayland"),
            QStringLiteral("plasmashell"), QStringLiteral("xfwm4"), QStringLiteral("xfce4-panel"),
            QStringLiteral("xfce4-session"), QStringLiteral("gnome-session-b"), QStringLiteral("ksmserver"),
        };
        set.unite(displayManagerNames());
        return set;
    }();
    return names;
}

void ProcessControl::setWindowManager(const QString& name, std::int64_t pid)
{
    // Replaces both values together, so an old pid cannot linger beside a new name. An empty name
    // with pid 0 turns this protection off.
    runningWindowManager() = WindowManager { name, pid };
}

bool ProcessControl::canTerminate(const ProcessSample& process)
{
    // The lower bound of 2 rules out pid 1, the init process, along with zero and negative ids.
    return process.id >= 2 && process.id != ::getpid() && !protectedNames().contains(process.name)
        && !isWindowManager(process);
}

std::expected<void, VantrelError> ProcessControl::terminate(const ProcessSample& process)
{
    if (!canTerminate(process))
        return std::unexpected(VantrelError::safetyViolation(protectionMessage()));

    // The descriptor pins one process: if the id is reused after this point the signal fails
    // instead of reaching the newcomer, and the checks below read the process it pins.
    const Descriptor pidfd(pidfdOpen(process.id));
    if (pidfd.get() < 0) {
        // errno is copied at once, since later calls may overwrite it.
        const int error = errno;
        if (error == ESRCH && process.executablePath)
            return std::unexpected(VantrelError::staleItem(exitedMessage()));
        return std::unexpected(VantrelError::unavailable(systemText(error)));
    }

    const std::string folder = "/proc/" + std::to_string(process.id);
    if (process.executablePath) {
        const std::optional<std::string> path = ProcFs::readLink(folder + "/exe");
        if (!path)
            return std::unexpected(VantrelError::staleItem(exitedMessage()));
        if (QString::fromUtf8(path->data(), static_cast<qsizetype>(path->size())) != *process.executablePath)
            return std::unexpected(VantrelError::staleItem(reusedMessage()));
    }
    // The start time tells apart two runs of the same program under one id, which the path check
    // cannot: a sample with 5000 against a live value of 9000 is a different process. Both are in
    // ticks after boot.
    if (process.startTime) {
        std::string text;
        const std::optional<ProcFs::Stat> stat = ProcFs::read(folder + "/stat", text) ? ProcFs::parseStat(text) : std::nullopt;
        if (!stat)
            return std::unexpected(VantrelError::staleItem(exitedMessage()));
        if (stat->startTime != *process.startTime)
            return std::unexpected(VantrelError::staleItem(reusedMessage()));
    }

    // Success means the signal was sent, not that the process has ended; SIGTERM can be handled or
    // ignored.
    if (pidfdSendSignal(pidfd.get(), SIGTERM) != 0)
        return std::unexpected(VantrelError::unavailable(systemText(errno)));
    return {};
}
