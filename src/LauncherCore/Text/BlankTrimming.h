#pragma once

#include <QChar>
#include <QStringView>

// Typed answers ignore tabs and every kind of space separator (no-break spaces included) at
// their ends, but not line breaks.
namespace BlankTrimming {

inline bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

inline QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Only spaces and tabs, for texts where other separators are meaningful (script tags, quicklink queries).
inline QStringView trimmedSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

} // namespace BlankTrimming
