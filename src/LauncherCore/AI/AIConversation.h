#pragma once

#include "LauncherCore/AI/AIMessage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A saved chat. Its id names its file; its JSON form writes the id as upper-case UUID text and
// updatedAt as an ISO 8601 UTC date-time to the second ("2025-03-04T05:06:07Z").
struct AIConversation {
    QUuid id;
    QString title;
    QString agentID;
    QList<AIMessage> messages;
    QDateTime updatedAt;

    // The title for a question: its first non-empty line, trimmed of spaces and tabs, at most 60
    // characters (longer lines become 57 characters and "…"), "Image question" when nothing is left.
    static QString titleFor(const QString& question);

    QJsonObject toJson() const;
    static std::optional<AIConversation> fromJson(const QJsonValue& json);

    bool operator==(const AIConversation&) const = default;
};

size_t qHash(const AIConversation& conversation, size_t seed = 0);
