#include "Platform/Paste/SelectionReader.h"

#include "Platform/Input/SyntheticKeyboard.h"
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Paste/Paster.h"
#include "Platform/Windows/WindowTracker.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSelection, "com.vantrel.launcher.selection")

namespace SelectionReader {

std::optional<QString> primarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection())
        return std::nullopt;
    const QString text = clipboard->text(QClipboard::Selection);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void selectedText(QObject* context, std::function<void(std::optional<QString>)> completion)
{
    if (const auto primary = primarySelection()) {
        completion(primary);
        return;
    }
    if (!SyntheticKeyboard::isAvailable()) {
        completion(std::nullopt);
        return;
    }
    const ClipboardSnapshot saved = Paster::snapshot();
    if (saved.failed()) {
        // Copying now would replace a clipboard we could not save; the user's content wins.
        qCWarning(lcSelection) << "Vantrel: selection not copied: the clipboard could not be saved first";
        completion(std::nullopt);
        return;
    }
    QPointer<QObject> guard(context);
    Paster::whenModifiersReleased(context, [guard, saved, completion](bool released) {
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
        QTimer::singleShot(copyWait, QCoreApplication::instance(), [guard, saved, completion, before] {
            std::optional<QString> text;
            if (ClipboardAccess::changeCount() > before)
                text = ClipboardAccess::text();
            Paster::restore(saved);
            if (guard)
                completion(text);
        });
    });
}

} // namespace SelectionReader
