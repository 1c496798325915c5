/*
 * Finds the user's file manager and panel among the running processes, restarts them, and switches
 * the desktop icons on or off. Processes are read from the proc folder and matched by name against
 * a fixed table, which also says how each program is restarted. A caller takes a Program from
 * read() and hands it to restart(), which checks it again because processes can end or change in
 * between. The icon toggle makes its own fresh read before it touches a setting. These calls run
 * tools and may wait for a program to quit, so they block the calling thread.
 */
#include "Platform/System/DesktopShell.h"

#include "Platform/System/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

enum class Part { fileManager, panel };

// How each known program is restarted. `ownRestart` runs the program itself with these arguments
// (it replaces or restarts the running copy); `restartTool` is a separate tool that does it;
// otherwise the program is asked to quit (`quitArguments`, else SIGTERM) and started again with
// its own command line.
struct Known {
    // Compared exactly, case included, with the name the kernel gives in the process's comm file;
    // this is why Thunar is listed in both spellings.
    QString name;
    Part part;
    QStringList quitArguments;
    QStringList ownRestart;
    QString restartTool;
    QStringList restartToolArguments;
};

// The list is built once and never changes, so the pointers knownProgram() hands out stay valid
// for the rest of the run.
const QList<Known>& knownPrograms()
{
    static const QList<Known> known {
        { QStringLiteral("nautilus"), Part::fileManager, { QStringLiteral("-q") }, {}, {}, {} },
        { QStringLiteral("nemo"), Part::fileManager, { QStringLiteral("-q") }, {}, {}, {} },
        { QStringLiteral("nemo-desktop"), Part::fileManager, {}, {}, {}, {} },
        { QStringLiteral("caja"), Part::fileManager, { QStringLiteral("-q") }, {}, {}, {} },
        { QStringLiteral("Thunar"), Part::fileManager, { QStringLiteral("-q") }, {}, {}, {} },
        { QStringLiteral("thunar"), Part::fileManager, { QStringLiteral("-q") }, {}, {}, {} },
        { QStringLiteral("pcmanfm"), Part::fileManager, {}, {}, {}, {} },
        { QStringLiteral("pcmanfm-qt"), Part::fileManager, {}, {}, {}, {} },
        { QStringLiteral("dolphin"), Part::fileManager, {}, {}, {}, {} },
        { QStringLiteral("xfce4-panel"), Part::panel, {}, { QStringLiteral("-r") }, {}, {} },
        { QStringLiteral("mate-panel"), Part::panel, {}, { QStringLiteral("--replace") }, {}, {} },
        { QStringLiteral("plasmashell"), Part::panel, {}, { QStringLiteral("--replace") }, {}, {} },
        { QStringLiteral("budgie-panel"), Part::panel, {}, { QStringLiteral("--replace") }, {}, {} },
        { QStringLiteral("cinnamon"), Part::panel, {}, { QStringLiteral("--replace") }, {}, {} },
        { QStringLiteral("lxpanel"), Part::panel, {}, {}, QStringLiteral("lxpanelctl"), { QStringLiteral("restart") } },
        { QStringLiteral("lxqt-panel"), Part::panel, {}, {}, {}, {} },
        { QStringLiteral("tint2"), Part::panel, {}, {}, {}, {} },
    };
    return known;
}

const Known* knownProgram(const QString& name)
{
    for (const Known& known : knownPrograms())
        if (known.name == name)
            return &known;
    return nullptr;
}

// An unreadable file gives the same empty result as an empty one. Processes may end while they are
// being looked at, so callers treat empty as "gone" rather than as an error.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QString xfconf = QStringLiteral("xfconf-query");
const QString xfceDesktopChannel = QStringLiteral("xfce4-desktop");
const QString xfceIconStyle = QStringLiteral("/desktop-icons/style");
// xfdesktop's icon styles: 0 no icons, 2 file and launcher icons.
const QString xfceNoIcons = QStringLiteral("0");
const QString xfceFileIcons = QStringLiteral("2");
const QString mateBackground = QStringLiteral("org.mate.background");
const QString mateShowIcons = QStringLiteral("show-desktop-icons");

} // namespace

DesktopShell::DesktopShell(SystemEnvironment environment, QString procRoot)
    : m_environment(std::move(environment))
    , m_procRoot(std::move(procRoot))
{
}

QString DesktopShell::desktopIconsRequirement()
{
    return QStringLiteral("a desktop drawn by xfdesktop (Xfce) or Caja (MATE)");
}

QString DesktopShell::fileManagerRequirement()
{
    return QStringLiteral("a running file manager (Nautilus, Nemo, Caja, Thunar, PCManFM or Dolphin)");
}

QString DesktopShell::panelRequirement()
{
    return QStringLiteral("a running panel (Xfce, MATE, Plasma, Budgie, Cinnamon, LXDE, LXQt or tint2)");
}

// Lists this user's live processes that are in the table, lowest process id first. A process that
// ends during the scan fails one of the checks and is left out.
QList<DesktopShell::Program> DesktopShell::running() const
{
    QList<Program> programs;
    const uid_t me = ::getuid();
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        // The proc folder also holds entries such as "sys" that are not processes; they fail the
        // number conversion. Process 1 and this program itself are never offered for a restart.
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 1 || pid == ::getpid())
            continue;
        const QString folder = m_procRoot + u'/' + entry;
        // Another user's file manager is not ours to restart.
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_uid != me)
            continue;
        const QString name = QString::fromUtf8(readAll(folder + QStringLiteral("/comm"))).trimmed();
        if (!knownProgram(name) || !isRunning(pid))
            continue;
        // The command line separates its arguments with zero bytes and normally ends with one, so
        // "nemo\0-n\0" splits into "nemo", "-n" and an empty part, which is dropped.
        QStringList arguments;
        for (const QByteArray& part : readAll(folder + QStringLiteral("/cmdline")).split('\0'))
            if (!part.isEmpty())
                arguments << QFile::decodeName(part);
        // Without a command line there is nothing to start the program again with, and restart()
        // relies on the first argument being there.
        if (arguments.isEmpty())
            continue;
        programs.append({ pid, name, arguments });
    }
    // Folder names come sorted as text, where "1000" stands before "999". Sorting by number makes
    // read() pick the lowest id when several copies run.
    std::sort(programs.begin(), programs.end(), [](const Program& a, const Program& b) { return a.pid < b.pid; });
    return programs;
}

bool DesktopShell::isRunning(qint64 pid) const
{
    // "pid (name) S ...": a zombie has quit, only its parent has not noticed yet.
    const QByteArray stat = readAll(m_procRoot + u'/' + QString::number(pid) + QStringLiteral("/stat"));
    // The name may itself contain brackets or spaces, so the last closing bracket is the one that
    // ends it. In "42 (nemo) S 1" it is at index 8 and the state letter two further on, at 10. A
    // missing or cut-off file counts as not running.
    const qsizetype close = stat.lastIndexOf(')');
    if (stat.isEmpty() || close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    return state != 'Z' && state != 'X';
}

DesktopShell::State DesktopShell::read() const
{
    State state;
    bool xfdesktop = false;
    bool caja = false;
    for (const Program& program : running()) {
        // Never null here, as running() keeps only programs that are in the table. The first
        // program found for each part is kept.
        const Known* known = knownProgram(program.name);
        if (known->part == Part::fileManager && !state.fileManager)
            state.fileManager = program;
        if (known->part == Part::panel && !state.panel)
            state.panel = program;
        caja = caja || program.name == QStringLiteral("caja");
    }
    // xfdesktop is the desktop itself, not a file manager: looked for on its own.
    for (const QString& entry : QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (readAll(m_procRoot + u'/' + entry + QStringLiteral("/comm")).trimmed() == "xfdesktop") {
            xfdesktop = true;
            break;
        }
    }
    // Icons can be switched only where the program that draws them is running and the tool for its
    // setting is installed. Caja must also be in a MATE session, since elsewhere it may run as a
    // plain file manager.
    state.desktopIcons = (xfdesktop && !m_environment.tool(xfconf).isEmpty())
        || (caja && m_environment.isDesktop(QStringLiteral("MATE")) && !m_environment.tool(QStringLiteral("gsettings")).isEmpty());
    return state;
}

// Returns the new state, true when icons are now shown. The change goes only into the desktop's
// settings; no process is restarted for it.
std::expected<bool, DesktopShell::Error> DesktopShell::toggleDesktopIcons() const
{
    const State state = read();
    if (!state.desktopIcons)
        return std::unexpected(Error::notAvailable(QStringLiteral("Desktop icons")));
    if (const QString tool = m_environment.tool(xfconf); !tool.isEmpty()) {
        const Shell::Execution current = Shell::execute(tool, { QStringLiteral("-c"), xfceDesktopChannel, QStringLiteral("-p"), xfceIconStyle });
        // Never set: xfdesktop shows file icons.
        const bool shown = !current.succeeded() || QString::fromUtf8(current.standardOutput).trimmed() != xfceNoIcons;
        // Any style other than 0 counts as shown. Switching back on writes 2, whatever style was
        // set before the icons were hidden.
        const QString next = shown ? xfceNoIcons : xfceFileIcons;
        // A failed read is taken to mean that the property does not exist yet, and creating it
        // needs -n and the type int.
        const QStringList arguments = current.succeeded()
            ? QStringList { QStringLiteral("-c"), xfceDesktopChannel, QStringLiteral("-p"), xfceIconStyle, QStringLiteral("-s"), next }
            : QStringList { QStringLiteral("-c"), xfceDesktopChannel, QStringLiteral("-p"), xfceIconStyle, QStringLiteral("-n"),
                  QStringLiteral("-t"), QStringLiteral("int"), QStringLiteral("-s"), next };
        if (!Shell::execute(tool, arguments).succeeded())
            return std::unexpected(Error::failed(QStringLiteral("xfconf-query could not change the desktop icons.")));
        return !shown;
    }
    const QString gsettings = m_environment.tool(QStringLiteral("gsettings"));
    const Shell::Execution current = Shell::execute(gsettings, { QStringLiteral("get"), mateBackground, mateShowIcons });
    if (!current.succeeded())
        return std::unexpected(Error::failed(QStringLiteral("The desktop has no setting for its icons.")));
    // Only an exact "false" means hidden; any other output counts as shown, so the toggle then
    // hides the icons.
    const bool shown = QString::fromUtf8(current.standardOutput).trimmed() != QStringLiteral("false");
    if (!Shell::execute(gsettings, { QStringLiteral("set"), mateBackground, mateShowIcons,
                                       shown ? QStringLiteral("false") : QStringLiteral("true") })
             .succeeded())
        return std::unexpected(Error::failed(QStringLiteral("The desktop refused to change its icons.")));
    return !shown;
}

// Tries the ways in the table in order: the program's own restart option, then a separate tool,
// then quitting it and starting it again. Only the last one waits for the old process and reuses
// its arguments.
std::expected<void, DesktopShell::Error> DesktopShell::restart(const Program& program) const
{
    const Known* known = knownProgram(program.name);
    if (!known || program.arguments.isEmpty())
        return std::unexpected(Error::notAvailable(program.name));
    // The program read earlier may have gone, or its pid may have been taken by another program.
    const QString folder = m_procRoot + u'/' + QString::number(program.pid);
    if (!isRunning(program.pid) || QString::fromUtf8(readAll(folder + QStringLiteral("/comm"))).trimmed() != program.name)
        return std::unexpected(Error::failed(program.name + QStringLiteral(" is no longer running.")));

    // Taken from the running copy's command line, so the same executable is started again rather
    // than another one of that name.
    const QString executable = program.arguments.first();
    if (!known->ownRestart.isEmpty()) {
        if (!Shell::run(executable, known->ownRestart))
            return std::unexpected(Error::failed(QStringLiteral("%1 could not be started.").arg(executable)));
        return {};
    }
    if (!known->restartTool.isEmpty()) {
        const QString tool = m_environment.tool(known->restartTool);
        if (tool.isEmpty() || !Shell::execute(tool, known->restartToolArguments).succeeded())
            return std::unexpected(Error::failed(QStringLiteral("%1 could not restart %2.").arg(known->restartTool, program.name)));
        return {};
    }

    // The signal is sent when the program has no quit option or when its quit command fails. A
    // quit command that succeeds may return before the process has ended, hence the wait below.
    if (known->quitArguments.isEmpty() || !Shell::execute(executable, known->quitArguments).succeeded())
        ::kill(static_cast<pid_t>(program.pid), SIGTERM);
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + quitTimeout;
    while (isRunning(program.pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // The loop also ends at the deadline, so the process is checked once more. Starting a copy
    // beside a living one could merely hand the request to the old process, which many desktop
    // programs do.
    if (isRunning(program.pid))
        return std::unexpected(Error::failed(program.name + QStringLiteral(" did not quit.")));
    // The first argument is the executable and is passed separately: "pcmanfm --desktop" becomes
    // pcmanfm with the single argument --desktop.
    if (!Shell::run(executable, program.arguments.mid(1)))
        return std::unexpected(Error::failed(QStringLiteral("%1 could not be started again.").arg(executable)));
    return {};
}
