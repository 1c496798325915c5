#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/Storage/StorageSearchIndex.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// Path index of a snapshot's records, built once and read by every copy of the snapshot.
class SnapshotLookup {
public:
    explicit SnapshotLookup(const QList<FileRecord>& records);

    // Made on the first search of the snapshot and shared by every later one.
    const StorageSearchIndex& searchIndex(const QList<FileRecord>& records) const;

    QHash<QString, qsizetype> recordIndexByPath;
    QHash<QString, QList<qsizetype>> childrenIndicesByParent;
    QList<qsizetype> rootIndices;

private:
    mutable std::once_flag m_searchIndexOnce;
    mutable std::unique_ptr<const StorageSearchIndex> m_searchIndex;
};
