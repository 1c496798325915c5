#pragma once

#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "Platform/Apps/AppLauncher.h"
#include "Platform/Windows/RunningApplication.h"

#include <QDBusConnection>

#include <functional>

class WindowTracker;

// The launcher's desktop on Linux: applications from their desktop entries, running ones from the
// window tracker (EWMH), files through the desktop's handlers and the file manager's D-Bus
// interface, the clipboard and pasting through the X11 layer, the bell of the X server.
//
// The launcher model's previous application is a RunningApplication held in a QVariant.
class DesktopLauncherPlatform final : public LauncherPlatform {
public:
    // `preview` shows a file in the preview window (the application's own).
    explicit DesktopLauncherPlatform(std::function<void(const QUrl& file)> preview = {},
                                     AppLauncher::Environment environment = AppLauncher::Environment::current());

    void openApplication(const InstalledApp& app) override;
    QSet<QString> runningApplicationIDs() override;
    std::expected<void, QString> quitApplication(const InstalledApp& app, bool force) override;

    std::expected<void, QString> openUrl(const QUrl& url) override;
    void revealFile(const QUrl& file) override;
    void previewFile(const QUrl& file) override;
    std::expected<void, QString> moveToTrash(const QUrl& file) override;

    void writeText(const QString& text) override;
    void writeFile(const QUrl& file) override;
    bool writeImage(const QString& path) override;
    void clipboardText(QObject* context, std::function<void(std::optional<QString>)> done) override;

    bool isAccessibilityTrusted() override;
    void postNeedsPermissions() override;
    void paste(const QVariant& target) override;

    bool canCaptureScreen() override;
    void captureFrontWindow(const QVariant& target, QObject* context,
                            std::function<void(std::optional<QByteArray>)> done) override;

    void beep() override;

    // The names a running application may be known by: its id and its WM_CLASS parts.
    static QStringList namesOf(const RunningApplication& application);
    static std::optional<RunningApplication> target(const QVariant& value);

private:
    std::function<void(const QUrl&)> m_preview;
    AppLauncher m_apps;
    QDBusConnection m_bus;
};
