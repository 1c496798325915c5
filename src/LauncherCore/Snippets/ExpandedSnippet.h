#pragma once

#include <QString>

// A snippet's text ready to insert, and where the caret goes: this many user-perceived characters
// before the end (0 when the text had no cursor marker).
struct ExpandedSnippet {
    QString text;
    int cursorOffsetFromEnd = 0;

    bool operator==(const ExpandedSnippet&) const = default;
};
