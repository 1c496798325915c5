#pragma once

#include "LauncherCore/AI/SSEEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads an event stream one line at a time. Every "data:" line is an event of its own (lines are
// not joined and no blank line is needed); it carries the name of the last "event:" line before
// it, which it then clears. Every other line yields nothing. Names and payloads are trimmed of
// spaces and tabs.
class SSEParser {
public:
    std::optional<SSEEvent> feed(const QString& line);

    // The same for a line of UTF-8 bytes straight off the wire: the payload of a data line, left
    // in bytes so that the JSON inside needs no conversion. It views `line`.
    std::optional<QByteArrayView> feedBytes(QByteArrayView line);
    // The name carried by the last data line fed as bytes.
    std::optional<QString> lastEventName() const;

private:
    std::optional<QByteArray> m_event;
    std::optional<QByteArray> m_lastEvent;
};
