#include "Platform/Paste/Paster.h"

#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "Platform/Input/SyntheticKeyboard.h"
#include "Platform/Clipboard/ClipboardAccess.h"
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

void setMarked(QMimeData* data, QClipboard::Mode mode = QClipboard::Clipboard)
{
    data->setData(QString::fromLatin1(ClipboardAccess::ownWriteType), QByteArray());
    QGuiApplication::clipboard()->setMimeData(data, mode);
}

const char* selectionName(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD";
}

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
bool selectionHasOwner(QClipboard::Mode mode)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return false;
    auto* reply = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, X11Connection::atom(selectionName(mode))), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// Puts the clipboard's content into PRIMARY as well, sends Shift+Insert and gives PRIMARY back
// once the terminal has had time to fetch it.
bool pasteIntoTerminal()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection())
        return SyntheticKeyboard::tap("Insert", SyntheticKeyboard::shift);
    const ClipboardSnapshot primary = Paster::snapshot(QClipboard::Selection);
    const ClipboardSnapshot pasted = Paster::snapshot(QClipboard::Clipboard);
    if (!pasted.failed())
        Paster::restore(pasted, QClipboard::Selection);
    const bool sent = SyntheticKeyboard::tap("Insert", SyntheticKeyboard::shift);
    QTimer::singleShot(Paster::terminalPasteHold, QCoreApplication::instance(), [primary] {
        // Nobody held PRIMARY before: leave it unowned again rather than holding the paste.
        if (!primary.failed() && primary.isEmpty())
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
        else
            Paster::restore(primary, QClipboard::Selection);
    });
    return sent;
}

} // namespace

namespace Paster {

void whenModifiersReleased(QObject* context, std::function<void(bool)> action)
{
    if (SyntheticKeyboard::heldModifiers() == 0) {
        action(true);
        return;
    }
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [context = QPointer<QObject>(context), hasContext = context != nullptr, timer, poll, action] {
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
        QTimer::singleShot(modifierPollInterval, QCoreApplication::instance(), *poll);
    };
    QTimer::singleShot(modifierPollInterval, QCoreApplication::instance(), *poll);
}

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
    const auto app = target ? target : WindowTracker::shared().frontmostApplication();
    return app && app->isTerminalEmulator() ? pasteIntoTerminal() : SyntheticKeyboard::tap("v", SyntheticKeyboard::control);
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

ClipboardSnapshot snapshot(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return ClipboardSnapshot::failure();
    const QMimeData* data = clipboard->mimeData(mode);
    if (!data)
        return ClipboardSnapshot::failure();
    const QStringList formats = data->formats();
    if (formats.isEmpty()) {
        // An owner that lists nothing did not answer in time; nobody owning it is empty.
        const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
        if (!ours && selectionHasOwner(mode))
            return ClipboardSnapshot::failure();
        return ClipboardSnapshot::of({});
    }
    QList<ClipboardSnapshot::Format> copied;
    qsizetype total = 0;
    bool anyContent = false;
    for (const QString& format : formats) {
        const QByteArray bytes = data->data(format);
        total += bytes.size();
        if (total > snapshotByteLimit)
            return ClipboardSnapshot::failure();
        anyContent = anyContent || !bytes.isEmpty();
        copied.append({ format, bytes });
    }
    if (!anyContent) {
        // Only markers (which are empty by design) may come back empty.
        for (const auto& [format, bytes] : std::as_const(copied))
            if (format != QLatin1String(ClipboardAccess::ownWriteType)
                && format != QLatin1String(ClipboardAccess::passwordManagerHintType))
                return ClipboardSnapshot::failure();
    }
    return ClipboardSnapshot::of(copied);
}

bool restore(const ClipboardSnapshot& snapshot, QClipboard::Mode mode)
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
    setMarked(data, mode);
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
    QImage image(imageAt);
    if (image.isNull() || !QGuiApplication::clipboard())
        return false;
    QMimeData* data = new QMimeData;
    data->setImageData(image);
    setMarked(data);
    return true;
}

} // namespace Paster
