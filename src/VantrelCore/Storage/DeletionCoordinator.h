#pragma once

#include "VantrelCore/Storage/FileRecord.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

enum class DeletionMode { trash, permanent };

QString toString(DeletionMode mode);
std::optional<DeletionMode> deletionModeFromString(QStringView text);

struct DeletionRequest {
    QList<FileRecord> records; // processed in this order
    DeletionMode mode = DeletionMode::trash;
    std::optional<QString> typedConfirmation; // "DELETE" for permanent removal
};

struct DeletionItemResult {
    QUuid id;
    QString path;
    bool succeeded = false;
    std::optional<QString> resultingPath; // where the item went in the Trash
    QString message;
};

// Why one item was not removed: the system's error number (0 for a refusal of the safety
// rules) and the text for the user.
struct DeletionFailure {
    int errorNumber = 0;
    QString description;
};

// Removes chosen scanned items, to the Trash or for good, one result per item. Each item is
// checked by the safety policy just before it is touched, and the removal then works on the
// folders it opened while checking, so an item swapped for a link in between is refused, not
// followed. One request runs at a time.
class DeletionCoordinator {
public:
    QList<DeletionItemResult> execute(const DeletionRequest& request);

    static QString deletionMessage(const DeletionFailure& failure, const FileRecord& record);

    static QString confirmationText() { return QStringLiteral("DELETE"); }
    static QString confirmationMessage();
    static QString trashedMessage();
    static QString removedMessage();
    static QString appManagementMessage();
    static QString noTrashMessage();
    static QString partlyRemovedMessage(qint64 itemsLeft);

    // Called after an item passed the safety check and before it is opened (for tests that
    // change the disk in between).
    void setAfterValidation(std::function<void(const FileRecord&)> hook) { m_afterValidation = std::move(hook); }

private:
    DeletionItemResult process(const FileRecord& record, DeletionMode mode);

    QMutex m_mutex;
    std::function<void(const FileRecord&)> m_afterValidation;
};
