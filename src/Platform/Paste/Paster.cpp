/*
 * Writes to the clipboard and gets content into other applications with synthetic keys. paste and
 * typeInto take the same path: activate the target, wait `pasteDelay`, wait for the modifiers in
 * whenModifiersReleased, then send. sendPasteKeys picks the chord and leaves terminals to
 * pasteIntoTerminal, which borrows PRIMARY for a while. The waits are timers, so paste and
 * typeInto return before keys go out, and a given context that is gone when a wait ends stops the
 * work without `done` being called. The write functions and restore all end in setMarked.
 */
#include "Platform/Paste/Paster.h"

#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "Platform/Input/SyntheticKeyboard.h"
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Windows/WindowTracker.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

Q_LOGGING_CATEGORY(lcPaste, "com.vantrel.launcher.paste")

namespace {

// Takes over `data`: the clipboard owns it after setMimeData, so callers must not touch it again.
// They also have to check that there is a clipboard, since it is used here without a test.
void setMarked(QMimeData* data, QClipboard::Mode mode = QClipboard::Clipboard)
{
    data->setData(QString::fromLatin1(ClipboardAccess::ownWriteType), QByteArray());
    QGuiApplication::clipboard()->setMimeData(data, mode);
}

// Command and control both become Ctrl, and other bits are ignored. Flags 0x120000, command with
// shift, give Ctrl+Shift.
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

// An empty text/plain entry gives an empty string, while nullopt means a failed snapshot or one
// without text.
std::optional<QString> plainText(const ClipboardSnapshot& snapshot)
{
    if (snapshot.failed())
        return std::nullopt;
    for (const auto& [format, bytes] : snapshot.formats())
        if (format == QLatin1String("text/plain"))
            return QString::fromUtf8(bytes);
    return std::nullopt;
}

// Puts the clipboard's content into PRIMARY as well, sends Shift+Insert and gives PRIMARY back
// once the terminal has had time to fetch it. A PRIMARY that cannot be saved first is left as it
// is: a short text is typed instead, a longer one is not pasted (`done` learns false).
void pasteIntoTerminal(std::function<void(bool)> done)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a PRIMARY selection there is nothing to borrow or give back, so the chord goes out
    // alone and `done` runs before this returns.
    if (!clipboard || !clipboard->supportsSelection()) {
        const bool sent = SyntheticKeyboard::tap("Insert", SyntheticKeyboard::shift);
        if (done)
            done(sent);
        return;
    }
    // An unset optional means the answer has not arrived yet, which differs from an answer that
    // arrived as a failed snapshot.
    struct Saved {
        std::optional<ClipboardSnapshot> primary;
        std::optional<ClipboardSnapshot> pasted;
    };
    auto saved = std::make_shared<Saved>();
    // Both snapshot callbacks call this. Whichever comes first finds the other missing and
    // returns; the second does the work, so the order of the answers does not matter.
    const auto proceed = [saved, done] {
        if (!saved->primary || !saved->pasted)
            return;
        if (saved->primary->failed()) {
            // PRIMARY could not be saved, so it is not borrowed: a short text is typed instead.
            const std::optional<QString> text = plainText(*saved->pasted);
            // Once typing has started, its own callback reports true, so this must return without
            // calling `done` again. If typing cannot start, the paste is given up below.
            if (text && Paster::canType(*text) && SyntheticKeyboard::typeText(*text, nullptr, [done] {
                    if (done)
                        done(true);
                }))
                return;
            qCWarning(lcPaste) << "Vantrel: paste skipped: the selection could not be saved first";
            if (done)
                done(false);
            return;
        }
        // If the clipboard could not be read, PRIMARY keeps its content and the chord is sent all
        // the same, for terminals that paste from CLIPBOARD. Otherwise PRIMARY must be filled
        // before the keys go out, as the terminal may fetch it at once.
        if (!saved->pasted->failed())
            Paster::restore(*saved->pasted, QClipboard::Selection);
        const bool sent = SyntheticKeyboard::tap("Insert", SyntheticKeyboard::shift);
        // Runs whether or not the keys were sent, because PRIMARY may already be replaced. The
        // lambda holds its own copy of the saved content.
        QTimer::singleShot(Paster::terminalPasteHold, QCoreApplication::instance(), [primary = *saved->primary] {
            // Nobody held PRIMARY before: leave it unowned again rather than holding the paste.
            if (!primary.failed() && primary.isEmpty())
                QGuiApplication::clipboard()->clear(QClipboard::Selection);
            else
                Paster::restore(primary, QClipboard::Selection);
        });
        // Reports the keys only: PRIMARY is given back `terminalPasteHold` later.
        if (done)
            done(sent);
    };
    // No context is given for either snapshot, so the paste runs to its end and `done` hears of
    // it.
    Paster::snapshot(QClipboard::Selection, nullptr, [saved, proceed](ClipboardSnapshot snapshot) {
        saved->primary = std::move(snapshot);
        proceed();
    });
    Paster::snapshot(QClipboard::Clipboard, nullptr, [saved, proceed](ClipboardSnapshot snapshot) {
        saved->pasted = std::move(snapshot);
        proceed();
    });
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
    // The function holds a shared pointer to itself, which keeps it alive between timer shots;
    // each way out has to clear it or it would never be freed. hasContext is kept apart because a
    // null QPointer cannot tell a destroyed context from none given.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [context = QPointer<QObject>(context), hasContext = context != nullptr, timer, poll, action] {
        if (hasContext && !context) {
            *poll = nullptr;
            return;
        }
        const bool released = SyntheticKeyboard::heldModifiers() == 0;
        // At 10 ms a poll and a limit of 2 s this gives up after about 200 polls. Keys released
        // just at the limit still count as released.
        if (released || std::chrono::milliseconds(timer->elapsed()) >= modifierReleaseLimit) {
            // Copied to a local first, so the call does not depend on the captures of the function
            // being cleared.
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
    // Comes before the delay, which is the time the target has to reach the front.
    if (target)
        WindowTracker::shared().activate(*target);
    const bool hasContext = context != nullptr;
    QTimer::singleShot(pasteDelay, QCoreApplication::instance(),
                       [target, context = QPointer<QObject>(context), hasContext, done] {
        if (hasContext && !context)
            return;
        whenModifiersReleased(context, [target, done](bool released) {
            if (!released) {
                qCWarning(lcPaste) << "Vantrel: paste skipped: modifier keys are still held";
                if (done)
                    done(false);
                return;
            }
            // The target is passed on so that the choice of chord follows it and not whatever
            // window is frontmost by now.
            sendPasteKeys(target, done);
        });
    });
}

bool canType(const QString& text)
{
    // Counts code points, not UTF-16 units: 300 emoji of two units each have a size() of 600 but
    // still fit the limit of 300.
    return text.toUcs4().size() <= typedTextLimit && SyntheticKeyboard::canType(text);
}

void typeInto(const std::optional<RunningApplication>& target, const QString& text, QObject* context,
              std::function<void(bool)> done)
{
    // Refused before the target is activated, so no window comes to the front for a text that will
    // not be typed.
    if (!canType(text)) {
        // The zero timer keeps the answer out of this call, so callers hear of a refusal later, as
        // they do of other results.
        if (done)
            QTimer::singleShot(0, QCoreApplication::instance(), [context = QPointer<QObject>(context), hasContext = context != nullptr, done] {
                if (!hasContext || context)
                    done(false);
            });
        return;
    }
    if (target)
        WindowTracker::shared().activate(*target);
    const bool hasContext = context != nullptr;
    QTimer::singleShot(pasteDelay, QCoreApplication::instance(),
                       [text, context = QPointer<QObject>(context), hasContext, done] {
        if (hasContext && !context)
            return;
        whenModifiersReleased(context, [text, context, hasContext, done](bool released) {
            if (!released) {
                qCWarning(lcPaste) << "Vantrel: typing skipped: modifier keys are still held";
                if (done)
                    done(false);
                return;
            }
            // Either the callback reports true at the end or, when typing does not start, the line
            // below reports false.
            const bool started = SyntheticKeyboard::typeText(text, hasContext ? context.data() : nullptr, [done] {
                if (done)
                    done(true);
            });
            if (!started && done)
                done(false);
        });
    });
}

void sendPasteKeys(const std::optional<RunningApplication>& target, std::function<void(bool)> done)
{
    // With neither a target nor a frontmost application, the ordinary Ctrl+V is sent.
    const auto app = target ? target : WindowTracker::shared().frontmostApplication();
    if (app && app->isTerminalEmulator()) {
        pasteIntoTerminal(std::move(done));
        return;
    }
    const bool sent = SyntheticKeyboard::tap("v", SyntheticKeyboard::control);
    if (done)
        done(sent);
}

void sendKey(std::uint16_t virtualKeyCode, std::uint64_t flags, int count)
{
    if (count <= 0)
        return;
    // A code missing from the table sends nothing; the others are translated to the key's keysym.
    const auto key = KeyCodeTable::byCode(virtualKeyCode);
    if (!key)
        return;
    SyntheticKeyboard::tap(key->keysym, keyboardModifiers(flags), count);
}

void snapshot(QClipboard::Mode mode, QObject* context, std::function<void(ClipboardSnapshot)> done)
{
    SelectionSnapshots::of(mode).snapshot(context, std::move(done));
}

bool restore(const ClipboardSnapshot& snapshot, QClipboard::Mode mode)
{
    if (snapshot.failed()) {
        qCWarning(lcPaste) << "Vantrel: clipboard left as it is: it could not be read before";
        return false;
    }
    if (!QGuiApplication::clipboard())
        return false;
    // An empty snapshot that did not fail still replaces the content, leaving only the own-write
    // format. Afterwards this process owns the selection and serves the saved bytes itself.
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
    // The picture is decoded here, before the clipboard is touched: a failure leaves the old
    // content, and the file may go away after a success.
    QImage image(imageAt);
    if (image.isNull() || !QGuiApplication::clipboard())
        return false;
    QMimeData* data = new QMimeData;
    data->setImageData(image);
    setMarked(data);
    return true;
}

} // namespace Paster
