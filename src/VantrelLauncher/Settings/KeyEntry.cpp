/*
 * Trims a typed key and tells why it cannot be used; problem() expects text from trimmed(), or a
 * line break at the end would count as one inside.
 */
#include "VantrelLauncher/Settings/KeyEntry.h"

#include <algorithm>

namespace KeyEntry {

QString trimmed(const QString& typed)
{
    return typed.trimmed();
}

std::optional<QString> problem(const QString& trimmedKey)
{
    // Empty text contains no such character and passes, so callers test for it themselves.
    const bool hidden = std::ranges::any_of(trimmedKey, [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    });
    if (!hidden)
        return std::nullopt;
    return QStringLiteral("The key has a line break or another hidden character inside. Copy only the key and paste it again.");
}

} // namespace KeyEntry
