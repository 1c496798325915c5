/*
 * Reads the clipboard's text directly through Qt, and separately counts its change signals from
 * the first request for the count onwards.
 */
#include "Platform/Clipboard/ClipboardAccess.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ClipboardAccess {

std::optional<QString> text()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    const QString value = clipboard->text(QClipboard::Clipboard);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::uint64_t changeCount()
{
    static std::uint64_t count = 0;
    // A static initialiser runs once, so repeated calls do not connect again and count each change
    // twice. Changes of the other clipboard modes are ignored.
    static const bool connected = [] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++count;
        });
        return true;
    }();
    Q_UNUSED(connected);
    return count;
}

} // namespace ClipboardAccess
