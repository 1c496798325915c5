#include "LauncherCore/Clipboard/ClipboardLayout.h"

namespace ClipboardLayout {

std::pair<QString, bool> leadingCharacters(QString text, qsizetype keep)
{
    if (text.size() <= keep)
        return { text, false };
    qsizetype units = 0;
    for (qsizetype characters = 0; characters < keep && units < text.size(); ++characters)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    if (units >= text.size())
        return { text, false };
    text.truncate(units);
    return { text, true };
}

} // namespace ClipboardLayout
