#pragma once

#include "VantrelCore/Storage/FileRecord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

// Path index of a snapshot's records, built once and read by every copy of the snapshot.
class SnapshotLookup {
public:
    explicit SnapshotLookup(const QList<FileRecord>& records);

    // Names and paths folded for search (see StorageSearchPlan::fold), made on the first search
    // of the snapshot and shared by every later one.
    struct Folded {
        QList<QString> names;
        QList<QString> paths;
        QList<bool> developerPaths;
    };
    const Folded& folded(const QList<FileRecord>& records) const;

    QHash<QString, qsizetype> recordIndexByPath;
    QHash<QString, QList<qsizetype>> childrenIndicesByParent;
    QList<qsizetype> rootIndices;

private:
    mutable std::once_flag m_foldOnce;
    mutable Folded m_folded;
};
