#pragma once

#include "VantrelCore/Storage/ScanSnapshot.h"
#include "VantrelCore/VantrelError.h"

#include <QRecursiveMutex>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

struct sqlite3;

// Keeps the latest snapshot in a private SQLite file, as one row holding its compact form (see
// SnapshotPayload), so a finished scan can be shown again without scanning. Operations on one store run one at a time.
class SQLiteSnapshotStore {
public:
    // Opens or creates the file (mode 0600; missing folders are made with mode 0700).
    static std::expected<std::unique_ptr<SQLiteSnapshotStore>, VantrelError> open(const QString& path);
    ~SQLiteSnapshotStore();
    SQLiteSnapshotStore(const SQLiteSnapshotStore&) = delete;
    SQLiteSnapshotStore& operator=(const SQLiteSnapshotStore&) = delete;

    // Stores the snapshot as the only one; on failure the earlier snapshot stays.
    std::expected<void, VantrelError> replace(const ScanSnapshot& snapshot);
    std::expected<std::optional<ScanSnapshot>, VantrelError> loadLatest();
    std::expected<void, VantrelError> clear();

    // The largest payload the connection takes, in bytes; it can only be lowered.
    qint64 payloadLimit() const;
    void setPayloadLimit(qint64 bytes);

    static QString openFailureMessage();
    static QString tooLargeMessage();

private:
    explicit SQLiteSnapshotStore(sqlite3* database);
    VantrelError engineError() const;
    std::expected<void, VantrelError> execute(const char* sql);

    sqlite3* m_database;
    QRecursiveMutex m_lock;
};
