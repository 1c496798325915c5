#pragma once

#include "LauncherCore/AppIndex/InstalledApp.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <expected>
#include <functional>
#include <optional>

// What the launcher model asks of the desktop: starting applications, opening and revealing
// files, the clipboard, pasting into the application the user came from, and screen capture.
// The application supplies the real one; headless tests script their own. Called on the GUI
// thread only.
//
// The "target" of a paste or a capture is the model's `previousApp`: an opaque value that the
// application puts there (a running application of the platform layer) and gets back here.
class LauncherPlatform {
public:
    virtual ~LauncherPlatform() = default;

    // Starts the application from its desktop entry; a failure is not reported back.
    virtual void openApplication(const InstalledApp& app) = 0;
    // The applications that have a window in the session, as the window tracker names them
    // (desktop-file ids, else WM_CLASS classes). Asked once per rebuild, so it must be cheap.
    virtual QSet<QString> runningApplicationIDs() = 0;
    // Asks the first running application of the entry to quit, or (`force`) kills it. The
    // error text says why nothing was sent.
    virtual std::expected<void, QString> quitApplication(const InstalledApp& app, bool force) = 0;

    // Opens a web address, a file or a folder with its default application. The error says why
    // it could not be (no application for that kind of file, say).
    virtual std::expected<void, QString> openUrl(const QUrl& url) = 0;
    // Files are local file URLs, which keep a path's bytes also when they are not text
    // (LocalFileUrl).
    // Shows the file selected in the file manager.
    virtual void revealFile(const QUrl& file) = 0;
    // Shows the file in the preview window.
    virtual void previewFile(const QUrl& file) = 0;
    virtual std::expected<void, QString> moveToTrash(const QUrl& file) = 0;

    // Clipboard writes replace the whole clipboard and carry the own-write marker, so the
    // clipboard history does not record them.
    virtual void writeText(const QString& text) = 0;
    virtual void writeFile(const QUrl& file) = 0;
    // False (and nothing written) when the file is not a readable image.
    virtual bool writeImage(const QString& path) = 0;
    // The clipboard's plain text, when it holds some. Answered later (another program's
    // clipboard is read without waiting on it); nothing is called once `context` (when given)
    // is gone.
    virtual void clipboardText(QObject* context, std::function<void(std::optional<QString>)> done) = 0;

    // Whether synthetic keys can be sent at all.
    virtual bool isAccessibilityTrusted() = 0;
    // Tells the application that a permission is missing; it shows the permission list.
    virtual void postNeedsPermissions() = 0;
    // Brings the target (when there is one) to the front and sends the paste keys shortly after.
    virtual void paste(const QVariant& target) = 0;

    virtual bool canCaptureScreen() = 0;
    // JPEG of the target's front window (or of the main display), delivered on `context`'s
    // thread; nothing on failure. Not called once `context` is gone.
    virtual void captureFrontWindow(const QVariant& target, QObject* context,
                                    std::function<void(std::optional<QByteArray>)> done) = 0;

    // The short alert sound.
    virtual void beep() = 0;

    // Whether a running application (as runningApplicationIDs names it) is the entry: its
    // desktop-file id, or the id's last dotted part ("org.gnome.gedit" for a "Gedit" window),
    // compared without regard to case.
    static bool belongsTo(const InstalledApp& app, const QString& runningID);
    // The same test against a whole list, prepared once with `runningKeys`.
    static QSet<QString> runningKeys(const QSet<QString>& runningIDs);
    static bool isRunning(const InstalledApp& app, const QSet<QString>& runningKeys);
};
