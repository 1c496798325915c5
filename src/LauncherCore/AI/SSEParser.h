#pragma once

#include "LauncherCore/AI/SSEEvent.h"

#include <QString>

#include <optional>

// Reads an event stream one line at a time. Every "data:" line is an event of its own (lines are
// not joined and no blank line is needed); it carries the name of the last "event:" line before
// it, which it then clears. Every other line yields nothing.
class SSEParser {
public:
    std::optional<SSEEvent> feed(const QString& line);

private:
    std::optional<QString> m_event;
};
