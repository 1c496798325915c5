#include "LauncherCore/Clipboard/ClipboardLayout.h"

namespace ClipboardLayout {

std::pair<QString, bool> leadingCharacters(QString text, qsizetype keep)
{
    if (text.size() <= keep)
        return { text, false };
    // Read through a view: indexing the string itself would detach it, copying a huge text whole.
    const QStringView view(text);
    qsizetype units = 0;
    for (qsizetype characters = 0; characters < keep && units < view.size(); ++characters)
        units += view[units].isHighSurrogate() && units + 1 < view.size() ? 2 : 1;
    if (units >= text.size())
        return { text, false };
    // A copy of just the start, not the text cut down in a buffer sized for all of it.
    return { text.left(units), true };
}

} // namespace ClipboardLayout
