/*
 * Writes, lists and deletes conversations as JSON files in one folder. save, all and remove hold
 * the same mutex during their file work, so within one store a listing does not overlap a write or
 * a delete. A listing reads the files afresh, filters them by the query and sorts what is left by
 * time of update.
 */
#include "LauncherCore/AI/ConversationStore.h"

#include "LauncherCore/Storage/JSONFileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>

#include <algorithm>

ConversationStore::ConversationStore(QString folder) : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
}

QString ConversationStore::fileFor(const QUuid& id) const
{
    // QUuid prints lower case; save and remove must agree on the upper-case form, or a
    // case-sensitive file system would see two different files.
    return m_folder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

std::expected<void, QString> ConversationStore::save(const AIConversation& conversation)
{
    // Encoded before the lock is taken, so the mutex covers only the disk work.
    const QByteArray bytes = QJsonDocument(conversation.toJson()).toJson(QJsonDocument::Compact);
    QMutexLocker lock(&m_mutex);
    // The folder may have gone since the store was made.
    QDir().mkpath(m_folder);
    return JSONFileStoreDetail::writeAtomically(fileFor(conversation.id), bytes);
}

QList<AIConversation> ConversationStore::all(const QString& query) const
{
    // A blank query yields no words, and all_of over an empty list is true, so every conversation
    // matches.
    const QStringList words = query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto matches = [&words](const AIConversation& conversation) {
        const QString title = conversation.title.toLower();
        return std::all_of(words.cbegin(), words.cend(), [&](const QString& word) {
            return title.contains(word)
                   || std::any_of(conversation.messages.cbegin(), conversation.messages.cend(),
                                  [&](const AIMessage& message) { return message.text.toLower().contains(word); });
        });
    };

    QMutexLocker lock(&m_mutex);
    QList<AIConversation> found;
    // Unsorted: conversations saved at the same second keep the folder's own order.
    const QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& name : names) {
        // Compares the text after the last dot, case included: "A.json.tmp" and "A.JSON" are both
        // passed over.
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        const std::optional<QByteArray> bytes = JSONFileStoreDetail::readFile(m_folder + QLatin1Char('/') + name);
        if (!bytes)
            continue;
        // Bytes that are not JSON give a null document, whose object() is empty; fromJson decides
        // on that.
        std::optional<AIConversation> conversation = AIConversation::fromJson(QJsonDocument::fromJson(*bytes).object());
        if (conversation && matches(*conversation))
            found.append(std::move(*conversation));
    }
    std::stable_sort(found.begin(), found.end(), [](const AIConversation& a, const AIConversation& b) {
        return a.updatedAt > b.updatedAt;
    });
    return found;
}

void ConversationStore::remove(const QUuid& id)
{
    QMutexLocker lock(&m_mutex);
    // The result is dropped, so an id without a file is simply a no-op.
    QFile::remove(fileFor(id));
}
