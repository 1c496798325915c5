#pragma once

#include <QString>

#include <optional>

// One server-sent event as the AI client reads it: the payload of one "data:" line and the name
// of the "event:" line before it, if any.
struct SSEEvent {
    std::optional<QString> event;
    QString data;

    bool operator==(const SSEEvent&) const = default;
};
