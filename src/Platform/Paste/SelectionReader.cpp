#include "Platform/Paste/SelectionReader.h"

#include "Platform/Input/SyntheticKeyboard.h"
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Paste/Paster.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Windows/WindowTracker.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSelection, "com.vantrel.launcher.selection")

namespace {

// Sends the copy chord to the frontmost application, reads what it put on the clipboard and puts
// the saved clipboard back.
void copyAndRead(QPointer<QObject> guard, ClipboardSnapshot saved, std::function<void(std::optional<QString>)> completion)
{
    Paster::whenModifiersReleased(guard, [guard, saved, completion](bool released) {
        if (!guard)
            return;
        if (!released) {
            qCWarning(lcSelection) << "Vantrel: selection not copied: modifier keys are still held";
            completion(std::nullopt);
            return;
        }
        const std::uint64_t before = ClipboardAccess::changeCount();
        const auto app = WindowTracker::shared().frontmostApplication();
        const bool terminal = app && app->isTerminalEmulator();
        SyntheticKeyboard::tap("c", SyntheticKeyboard::control | (terminal ? SyntheticKeyboard::shift : 0));
        // The clipboard goes back even when the asker is gone.
        QTimer::singleShot(SelectionReader::copyWait, QCoreApplication::instance(), [guard, saved, completion, before] {
            const auto finish = [guard, saved, completion](std::optional<QString> text) {
                Paster::restore(saved);
                if (guard)
                    completion(text);
            };
            // Only a copy that changed the clipboard is the selection; the read sees that change.
            if (ClipboardAccess::changeCount() > before)
                SelectionSnapshots::clipboard().text(nullptr, finish);
            else
                finish(std::nullopt);
        });
    });
}

} // namespace

namespace SelectionReader {

void primarySelection(QObject* context, std::function<void(std::optional<QString>)> done)
{
    SelectionSnapshots::primary().text(context, [done](std::optional<QString> text) {
        done(text && !text->isEmpty() ? text : std::nullopt);
    });
}

void selectedText(QObject* context, std::function<void(std::optional<QString>)> completion)
{
    QPointer<QObject> guard(context);
    primarySelection(context, [guard, completion](std::optional<QString> primary) {
        if (!guard)
            return;
        if (primary || !SyntheticKeyboard::isAvailable()) {
            completion(primary);
            return;
        }
        Paster::snapshot(QClipboard::Clipboard, guard, [guard, completion](ClipboardSnapshot saved) {
            if (!guard)
                return;
            if (saved.failed()) {
                // Copying now would replace a clipboard we could not save; the user's content wins.
                qCWarning(lcSelection) << "Vantrel: selection not copied: the clipboard could not be saved first";
                completion(std::nullopt);
                return;
            }
            copyAndRead(guard, std::move(saved), completion);
        });
    });
}

} // namespace SelectionReader
