#include "Platform/Launcher/DesktopLauncherPlatform.h"

#include "Platform/Capture/ScreenCapture.h"
#include "Platform/Pasteboard/ClipboardAccess.h"
#include "Platform/Pasteboard/Paster.h"
#include "Platform/Permissions/AccessibilityPermission.h"
#include "Platform/Permissions/PermissionNotifier.h"
#include "Platform/System/ApplicationControl.h"
#include "Platform/Windows/WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

constexpr auto fileManagerTimeout = std::chrono::milliseconds(2000);

} // namespace

DesktopLauncherPlatform::DesktopLauncherPlatform(std::function<void(const QString&)> preview,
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
    names.removeAll(QString());
    return names;
}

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
    for (const RunningApplication& application : WindowTracker::shared().runningApplications()) {
        const QStringList names = namesOf(application);
        if (std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return LauncherPlatform::belongsTo(app, n); }))
            return force ? ApplicationControl::forceQuit(application) : ApplicationControl::quit(application);
    }
    return std::unexpected(QStringLiteral("%1 is not running.").arg(app.name));
}

void DesktopLauncherPlatform::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void DesktopLauncherPlatform::revealFile(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) } << QString();
    // Without a file manager on the bus, the folder opens with its default handler instead.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(fileManagerTimeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder = QFileInfo(path).path()] {
        watcher->deleteLater();
        if (watcher->isError())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
}

void DesktopLauncherPlatform::previewFile(const QString& path)
{
    if (m_preview)
        m_preview(path);
}

std::expected<void, QString> DesktopLauncherPlatform::moveToTrash(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::unexpected(QStringLiteral("“%1” no longer exists.").arg(QFileInfo(path).fileName()));
    if (!file.moveToTrash())
        return std::unexpected(QStringLiteral("“%1” could not be moved to the Trash.").arg(QFileInfo(path).fileName()));
    return {};
}

void DesktopLauncherPlatform::writeText(const QString& text)
{
    Paster::writeText(text);
}

void DesktopLauncherPlatform::writeFile(const QString& path)
{
    Paster::writeFile(path);
}

bool DesktopLauncherPlatform::writeImage(const QString& path)
{
    return Paster::writeImage(path);
}

std::optional<QString> DesktopLauncherPlatform::clipboardText()
{
    return ClipboardAccess::text();
}

bool DesktopLauncherPlatform::isAccessibilityTrusted()
{
    return AccessibilityPermission::isTrusted();
}

void DesktopLauncherPlatform::postNeedsPermissions()
{
    PermissionNotifier::post();
}

std::optional<RunningApplication> DesktopLauncherPlatform::target(const QVariant& value)
{
    if (value.canConvert<RunningApplication>())
        return value.value<RunningApplication>();
    return std::nullopt;
}

void DesktopLauncherPlatform::paste(const QVariant& target)
{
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
        xcb_bell(connection, 0);
        xcb_flush(connection);
    }
}
