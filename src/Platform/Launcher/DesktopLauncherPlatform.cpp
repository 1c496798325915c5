/*
 * Turns the launcher's requests into desktop actions, mostly by passing each to the layer that
 * does the work: the window tracker for running applications, Qt and D-Bus for files, Paster and
 * SelectionSnapshots for the clipboard. Running applications are matched to installed ones through
 * the names namesOf collects, both when listing and when quitting. Operations that can fail return
 * a sentence as their error. revealFile reports nothing and ends later, in the handler of its
 * D-Bus reply.
 */
#include "Platform/Launcher/DesktopLauncherPlatform.h"

#include "Platform/Apps/DefaultApplications.h"
#include "Platform/Capture/ScreenCapture.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Paste/Paster.h"
#include "Platform/Permissions/AccessibilityPermission.h"
#include "Platform/Permissions/PermissionNotifier.h"
#include "Platform/System/ApplicationControl.h"
#include "Platform/Windows/WindowTracker.h"
#include "Platform/X11/X11Connection.h"
#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDateTime>
#include <QStandardPaths>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

namespace {

// Bounds the asynchronous ShowItems call in revealFile. The caller is not held up; a reply that
// takes longer counts as an error, and the folder is opened instead.
constexpr auto fileManagerTimeout = std::chrono::milliseconds(2000);

// Moves a file whose name is not text into the home trash by its bytes, as the trash
// specification lays it out; text paths go through Qt, which also knows the volumes' trashes.
// Only files on the home trash's file system: a copy across file systems is not attempted.
bool moveBytesToTrash(const QByteArray& path)
{
    const QByteArray trash = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             + "/Trash";
    const QByteArray files = trash + "/files/";
    const QByteArray infos = trash + "/info/";
    // The order matters: mkdir makes one level at a time, so the trash folder has to exist before
    // the two inside it. A folder that is already there is fine.
    for (const QByteArray& folder : { trash, files, infos })
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    // For "/tmp/a" the last slash is at 4, so the name starts at 5. Without a slash the index is
    // -1 and the whole path is the name.
    const QByteArray base = path.mid(path.lastIndexOf('/') + 1);
    // Percent-encoding keeps the info file plain ASCII whatever bytes the path has: 0xE9 becomes
    // %E9, and a newline becomes %0A instead of starting a new key. The 19 characters are the
    // date, the T and the time: 10 + 1 + 8.
    const QByteArray info = "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate="
                            + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() + "\n";
    constexpr int attempts = 1000;
    // Tries "a", then "a.1" up to "a.999". Only a name that is already taken leads to the next
    // attempt; another error ends the search at once.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QByteArray name = attempt == 0 ? base : base + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = infos + name + ".trashinfo";
        // The info file is made first and exclusively: it claims the name in the trash.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        // A short write counts as a failure too. rename works only within one file system, so
        // elsewhere the file stays where it was, and the claim is withdrawn to leave no info file
        // without its file.
        if (written && ::rename(path.constData(), (files + name).constData()) == 0)
            return true;
        ::unlink(infoPath.constData());
        return false;
    }
    return false;
}

} // namespace

// Members are initialized in the order of their declaration, so m_bus reads environment.bus after
// m_apps has been given environment. Moving environment into m_apps would leave m_bus a moved-from
// connection.
DesktopLauncherPlatform::DesktopLauncherPlatform(std::function<void(const QUrl&)> preview,
                                                 AppLauncher::Environment environment)
    : m_preview(std::move(preview)), m_apps(environment), m_bus(environment.bus)
{
}

void DesktopLauncherPlatform::openApplication(const InstalledApp& app)
{
    m_apps.launch(app);
}

QStringList DesktopLauncherPlatform::namesOf(const RunningApplication& application)
{
    QStringList names { application.applicationId };
    for (const QByteArray& part : { application.windowClass, application.windowInstance }) {
        if (!part.isEmpty())
            names << QString::fromUtf8(part);
    }
    // An application may come without an id. An empty name must not reach the set of running ids
    // or the comparison in quitApplication.
    names.removeAll(QString());
    return names;
}

// One application can add up to three names, so the size of the set is not the number of running
// applications.
QSet<QString> DesktopLauncherPlatform::runningApplicationIDs()
{
    QSet<QString> ids;
    for (const RunningApplication& application : WindowTracker::shared().runningApplications()) {
        if (application.isCurrentProcess())
            continue;
        for (const QString& name : namesOf(application))
            ids.insert(name);
    }
    return ids;
}

std::expected<void, QString> DesktopLauncherPlatform::quitApplication(const InstalledApp& app, bool force)
{
    // Acts on the first match only, in the tracker's order, and returns what ApplicationControl
    // reports for it.
    for (const RunningApplication& application : WindowTracker::shared().runningApplications()) {
        const QStringList names = namesOf(application);
        if (std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return LauncherPlatform::belongsTo(app, n); }))
            return force ? ApplicationControl::forceQuit(application) : ApplicationControl::quit(application);
    }
    return std::unexpected(QStringLiteral("%1 is not running.").arg(app.name));
}

std::expected<void, QString> DesktopLauncherPlatform::openUrl(const QUrl& url)
{
    // Asked first because its message is more specific than the general one below, which is left
    // for a failed hand-over.
    if (const std::optional<QString> missing = DefaultApplications::missingHandler(url))
        return std::unexpected(*missing);
    if (!QDesktopServices::openUrl(url)) {
        const QString name = url.isLocalFile() ? QUrl(url).fileName() : url.toDisplayString();
        return std::unexpected(QStringLiteral("Nothing on this desktop could open “%1”.").arg(name));
    }
    return {};
}

void DesktopLauncherPlatform::revealFile(const QUrl& file)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { file.toString(QUrl::FullyEncoded) } << QString();
    // Without a file manager on the bus, the folder opens with its default handler instead.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(fileManagerTimeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder = file.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash)] {
                         // Deferred because the watcher is still emitting the signal; isError can
                         // therefore still be read below.
                         watcher->deleteLater();
                         if (watcher->isError())
                             QDesktopServices::openUrl(folder);
                     });
}

void DesktopLauncherPlatform::previewFile(const QUrl& file)
{
    // The constructor's default is an empty function, and calling that would throw.
    if (m_preview)
        m_preview(file);
}

std::expected<void, QString> DesktopLauncherPlatform::moveToTrash(const QUrl& file)
{
    const QString name = file.fileName();
    const QByteArray path = LocalFileUrl::path(file);
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link whose target is gone can still be found
    // here.
    if (::lstat(path.constData(), &info) != 0)
        return std::unexpected(QStringLiteral("“%1” no longer exists.").arg(name));
    // A QString cannot carry bytes that are not text, so such a path goes by the bytes lstat has
    // just checked.
    const bool moved = LocalFileUrl::isText(file) ? QFile(file.toLocalFile()).moveToTrash() : moveBytesToTrash(path);
    if (!moved)
        return std::unexpected(QStringLiteral("“%1” could not be moved to the Trash.").arg(name));
    return {};
}

void DesktopLauncherPlatform::writeText(const QString& text)
{
    Paster::writeText(text);
}

void DesktopLauncherPlatform::writeFile(const QUrl& file)
{
    Paster::writeFile(file);
}

bool DesktopLauncherPlatform::writeImage(const QString& path)
{
    return Paster::writeImage(path);
}

// `done` runs from the event loop, never inside this call, and not at all once a given `context`
// is gone. It gets nullopt when there is no text.
void DesktopLauncherPlatform::clipboardText(QObject* context, std::function<void(std::optional<QString>)> done)
{
    SelectionSnapshots::clipboard().text(context, std::move(done));
}

bool DesktopLauncherPlatform::isAccessibilityTrusted()
{
    return AccessibilityPermission::isTrusted();
}

void DesktopLauncherPlatform::postNeedsPermissions()
{
    PermissionNotifier::post();
}

// Anything else in the variant gives nullopt; value() alone would give a default-constructed
// application that looks like a real target.
std::optional<RunningApplication> DesktopLauncherPlatform::target(const QVariant& value)
{
    if (value.canConvert<RunningApplication>())
        return value.value<RunningApplication>();
    return std::nullopt;
}

void DesktopLauncherPlatform::paste(const QVariant& target)
{
    // The class name is needed because the parameter hides the method of the same name.
    Paster::paste(DesktopLauncherPlatform::target(target));
}

bool DesktopLauncherPlatform::canCaptureScreen()
{
    return ScreenCapture::isAvailable();
}

void DesktopLauncherPlatform::captureFrontWindow(const QVariant& target, QObject* context,
                                                 std::function<void(std::optional<QByteArray>)> done)
{
    ScreenCapture::frontWindow(DesktopLauncherPlatform::target(target), context, std::move(done));
}

void DesktopLauncherPlatform::beep()
{
    if (xcb_connection_t* connection = X11Connection::connection()) {
        // 0 means the keyboard's base volume, neither louder nor softer.
        xcb_bell(connection, 0);
        // xcb only buffers the request; without the flush the bell would wait for some later one.
        xcb_flush(connection);
    }
}
