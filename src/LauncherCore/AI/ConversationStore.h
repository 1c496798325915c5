#pragma once

#include "LauncherCore/AI/AIConversation.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <expected>

// The saved chats: one compact JSON file per conversation, named "<UPPER-CASE UUID>.json", in one
// folder. Nothing is kept in memory, so the files are the only truth and several stores on one
// folder agree. Operations are serialised and the caller waits. A failed save says why; reading
// failures are silent (a folder that cannot be listed lists as empty, a file that does not
// decode is left out).
class ConversationStore {
public:
    // Creates the folder, with its parents, when it is missing.
    explicit ConversationStore(QString folder);
    ConversationStore(const ConversationStore&) = delete;
    ConversationStore& operator=(const ConversationStore&) = delete;

    const QString& folder() const { return m_folder; }
    QString fileFor(const QUuid& id) const;

    // Replaces the conversation's file atomically; the error text names the file and the reason.
    std::expected<void, QString> save(const AIConversation& conversation);
    // The conversations whose title or messages contain every space-separated word of the query
    // (case-insensitive, words may be found in different places), newest first; all of them for
    // a blank query.
    QList<AIConversation> all(const QString& query = {}) const;
    void remove(const QUuid& id);

private:
    QString m_folder;
    mutable QMutex m_mutex;
};
