#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/Storage/StorageSearchIndex.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// Indexes of a snapshot's records, each built once, on first use, and read by every copy of the
// snapshot: a snapshot that is only stored, or only searched, never pays for the path index.
class SnapshotLookup {
public:
    struct Paths {
        explicit Paths(const QList<FileRecord>& records);

        QHash<QString, qsizetype> recordIndexByPath;
        QHash<QString, QList<qsizetype>> childrenIndicesByParent;
        QList<qsizetype> rootIndices;
    };

    const Paths& paths(const QList<FileRecord>& records) const;
    const StorageSearchIndex& searchIndex(const QList<FileRecord>& records) const;
    // Takes a search index made elsewhere (while the records were read) when none is made yet
    // and it covers exactly these records.
    void adoptSearchIndex(const QList<FileRecord>& records, StorageSearchIndex index) const;

private:
    mutable std::once_flag m_pathsOnce;
    mutable std::unique_ptr<const Paths> m_paths;
    mutable std::once_flag m_searchIndexOnce;
    mutable std::unique_ptr<const StorageSearchIndex> m_searchIndex;
};
