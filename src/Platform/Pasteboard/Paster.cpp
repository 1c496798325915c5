/*
 * Borrows the clipboard and sends keys to other windows: a caller can take a snapshot, write its
 * own content, paste, then restore what was there. Every write ends in setMarked, so whatever is
 * placed here also carries the program's own marker format. Pasting is asynchronous: it activates
 * the target, waits a fixed delay, polls until the modifiers are up, and only then taps the
 * shortcut.
 */
#include "Platform/Pasteboard/Paster.h"

#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "Platform/Input/SyntheticKeyboard.h"
#include "Platform/Pasteboard/ClipboardAccess.h"
#include "Platform/Windows/WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <memory>

Q_LOGGING_CATEGORY(lcPaste, "com.vantrel.launcher.paste")

namespace {

// The marker has no bytes; its presence is the whole message. QClipboard takes ownership of the
// data, so callers must not touch or delete it afterwards.
void setMarked(QMimeData* data)
{
    data->setData(QString::fromLatin1(ClipboardAccess::ownWriteType), QByteArray());
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// Command and control both become Control, so command with shift gives control | shift. Flags
// other than these four are dropped.
std::uint16_t keyboardModifiers(std::uint64_t flags)
{
    std::uint16_t modifiers = 0;
    if (flags & (Paster::EventFlags::command | Paster::EventFlags::control))
        modifiers |= SyntheticKeyboard::control;
    if (flags & Paster::EventFlags::option)
        modifiers |= SyntheticKeyboard::alt;
    if (flags & Paster::EventFlags::shift)
        modifiers |= SyntheticKeyboard::shift;
    return modifiers;
}

// Whether another client owns the selection, which then has to answer our requests.
bool selectionHasOwner()
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return false;
    // A failed request gives a null reply, which counts as no owner. xcb leaves freeing the reply
    // to the caller.
    auto* reply = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, X11Connection::atom("CLIPBOARD")), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace

namespace Paster {

// Runs the action inside this call when nothing is held, otherwise later from a timer, so callers
// must cope with both.
void whenModifiersReleased(QObject* context, std::function<void(bool)> action)
{
    if (SyntheticKeyboard::heldModifiers() == 0) {
        action(true);
        return;
    }
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The closure holds a shared pointer to itself to survive between polls, so each way out has
    // to clear it or it leaks.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [context = QPointer<QObject>(context), hasContext = context != nullptr, timer, poll, action] {
        // A null QPointer alone cannot tell a destroyed context from one that was never given,
        // hence the flag.
        if (hasContext && !context) {
            *poll = nullptr;
            return;
        }
        const bool released = SyntheticKeyboard::heldModifiers() == 0;
        if (released || std::chrono::milliseconds(timer->elapsed()) >= modifierReleaseLimit) {
            auto run = action;
            *poll = nullptr; // breaks the self-reference
            run(released);
            return;
        }
        // Tied to the application rather than the context: a timer dropped along with the context
        // would never reach the cleanup above.
        QTimer::singleShot(modifierPollInterval, QCoreApplication::instance(), *poll);
    };
    QTimer::singleShot(modifierPollInterval, QCoreApplication::instance(), *poll);
}

// The callback gets false when the keys were not sent, but is not called at all once a given
// context is gone.
void paste(const std::optional<RunningApplication>& target, QObject* context, std::function<void(bool)> done)
{
    if (target)
        WindowTracker::shared().activate(*target);
    const bool hasContext = context != nullptr;
    QTimer::singleShot(pasteDelay, QCoreApplication::instance(),
                       [target, context = QPointer<QObject>(context), hasContext, done] {
        if (hasContext && !context)
            return;
        whenModifiersReleased(context, [target, done](bool released) {
            bool sent = false;
            if (!released)
                qCWarning(lcPaste) << "Vantrel: paste skipped: modifier keys are still held";
            else
                sent = sendPasteKeys(target);
            if (done)
                done(sent);
        });
    });
}

bool sendPasteKeys(const std::optional<RunningApplication>& target)
{
    // Without a target the frontmost application is looked up only now, after the waits, so the
    // shortcut suits the window in front at this moment.
    const auto app = target ? target : WindowTracker::shared().frontmostApplication();
    const bool terminal = app && app->isTerminalEmulator();
    return SyntheticKeyboard::tap("v", SyntheticKeyboard::control | (terminal ? SyntheticKeyboard::shift : 0));
}

void sendKey(std::uint16_t virtualKeyCode, std::uint64_t flags, int count)
{
    if (count <= 0)
        return;
    const auto key = KeyCodeTable::byCode(virtualKeyCode);
    if (!key)
        return;
    SyntheticKeyboard::tap(key->keysym, keyboardModifiers(flags), count);
}

// Keeps failure apart from empty, because restore refuses a failed snapshot but writes an empty
// one.
ClipboardSnapshot snapshot()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return ClipboardSnapshot::failure();
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (!data)
        return ClipboardSnapshot::failure();
    const QStringList formats = data->formats();
    if (formats.isEmpty()) {
        // An owner that lists nothing did not answer in time; nobody owning it is empty.
        if (!clipboard->ownsClipboard() && selectionHasOwner())
            return ClipboardSnapshot::failure();
        return ClipboardSnapshot::of({});
    }
    QList<ClipboardSnapshot::Format> copied;
    qsizetype total = 0;
    bool anyContent = false;
    for (const QString& format : formats) {
        const QByteArray bytes = data->data(format);
        total += bytes.size();
        // The limit covers the sum of all formats; a total exactly at the limit still passes.
        if (total > snapshotByteLimit)
            return ClipboardSnapshot::failure();
        anyContent = anyContent || !bytes.isEmpty();
        copied.append({ format, bytes });
    }
    // A lone text/plain of 0 bytes is a failed read, while the own marker alone is a valid copy.
    // One format with content is enough to accept the rest.
    if (!anyContent) {
        // Only markers (which are empty by design) may come back empty.
        for (const auto& [format, bytes] : std::as_const(copied))
            if (format != QLatin1String(ClipboardAccess::ownWriteType)
                && format != QLatin1String(ClipboardAccess::passwordManagerHintType))
                return ClipboardSnapshot::failure();
    }
    return ClipboardSnapshot::of(copied);
}

// Restoring an empty snapshot still replaces the clipboard, leaving only the marker on it.
bool restore(const ClipboardSnapshot& snapshot)
{
    if (snapshot.failed()) {
        qCWarning(lcPaste) << "Vantrel: clipboard left as it is: it could not be read before";
        return false;
    }
    if (!QGuiApplication::clipboard())
        return false;
    QMimeData* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats())
        data->setData(format, bytes);
    setMarked(data);
    return true;
}

void writeText(const QString& text)
{
    if (!QGuiApplication::clipboard())
        return;
    QMimeData* data = new QMimeData;
    data->setText(text);
    setMarked(data);
}

void writeFile(const QString& fileAt)
{
    writeFile(QUrl::fromLocalFile(fileAt));
}

void writeFile(const QUrl& url)
{
    if (!QGuiApplication::clipboard())
        return;
    QMimeData* data = new QMimeData;
    data->setUrls({ url });
    // File managers of GNOME and its relatives paste files from this format.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    setMarked(data);
}

bool writeImage(const QString& imageAt)
{
    // An image that cannot be loaded returns false before the clipboard is touched.
    QImage image(imageAt);
    if (image.isNull() || !QGuiApplication::clipboard())
        return false;
    QMimeData* data = new QMimeData;
    data->setImageData(image);
    setMarked(data);
    return true;
}

} // namespace Paster
