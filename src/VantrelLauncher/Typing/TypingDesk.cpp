/*
 * Carries out TypingDesk on the real desktop by forwarding to the platform layer: Paster for keys,
 * pasting and saving or restoring the clipboard, SelectionSnapshots for reading its text,
 * WindowTracker and X11Connection for windows. The class keeps no state of its own, and callers
 * reach its one instance through TypingDesk::system().
 */
#include "VantrelLauncher/Typing/TypingDesk.h"

#include "Platform/Paste/Paster.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Windows/WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include <QPointer>

namespace {

class DesktopTypingDesk final : public TypingDesk {
public:
    void snapshot(QObject* context, std::function<void(ClipboardSnapshot)> done) override
    {
        // Asks for the clipboard proper, not PRIMARY, the X11 selection that a middle click
        // pastes.
        Paster::snapshot(QClipboard::Clipboard, context, std::move(done));
    }
    void restore(const ClipboardSnapshot& snapshot) override { Paster::restore(snapshot); }
    void clipboardText(QObject* context, std::function<void(std::optional<QString>)> done) override
    {
        SelectionSnapshots::clipboard().text(context, std::move(done));
    }
    void writeText(const QString& text) override { Paster::writeText(text); }
    void sendKey(std::uint16_t virtualKeyCode, std::uint64_t flags, int count) override
    {
        Paster::sendKey(virtualKeyCode, flags, count);
    }
    void sendPasteKeys(QObject* context, std::function<void()> sent) override
    {
        // A QPointer is null both when no context was given and when the context has been
        // destroyed. hasContext tells the two apart: without a context the callback still runs,
        // with a destroyed one it is dropped.
        Paster::sendPasteKeys(std::nullopt, [guard = QPointer<QObject>(context), hasContext = context != nullptr, sent](bool) {
            if ((!hasContext || guard) && sent)
                sent();
        });
    }
    bool canType(const QString& text) override { return Paster::canType(text); }
    void typeInto(const std::optional<RunningApplication>& target, const QString& text, QObject* context,
                  std::function<void(bool)> done) override
    {
        Paster::typeInto(target, text, context, std::move(done));
    }
    std::optional<RunningApplication> frontmostApplication() override
    {
        return WindowTracker::shared().frontmostApplication();
    }
    bool isRunning(const RunningApplication& application) override
    {
        // The window itself must still exist: another window of the same program is not where
        // the user was.
        return application.window != 0 && X11Connection::clientGeometry(application.window).has_value();
    }
    void pasteInto(const std::optional<RunningApplication>& target, QObject* context, std::function<void(bool)> done) override
    {
        Paster::paste(target, context, std::move(done));
    }
};

} // namespace

// The desk is built at the first call and lives until the program ends; callers borrow the
// reference and must not delete it.
TypingDesk& TypingDesk::system()
{
    static DesktopTypingDesk desk;
    return desk;
}
