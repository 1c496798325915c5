#pragma once

#include "LauncherCore/Snippets/ExpandedSnippet.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// Expands the placeholders of a snippet's text at the moment of insertion:
// {datetime}, {date}, {time} and {day} from `now` in `locale` (CLDR medium date, short time,
// full weekday name) shown in `timeZone`; {clipboard}; a fresh lower-case {uuid} per occurrence;
// {cursor} removed, the first one marking the caret. Placeholders match literally and
// case-sensitively. The clipboard text is inserted as it is: braces inside it are never expanded,
// so copied text cannot move the caret or be rewritten.
namespace SnippetRenderer {

ExpandedSnippet render(const QString& text, const std::optional<QString>& clipboard, const QDateTime& now,
                       const QLocale& locale, const QTimeZone& timeZone = QTimeZone::systemTimeZone());

} // namespace SnippetRenderer
