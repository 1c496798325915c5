#pragma once

#include "VantrelCore/Storage/FileRecord.h"

#include <QHash>
#include <QList>
#include <QString>

// Path index of a snapshot's records, built once and read by every copy of the snapshot.
class SnapshotLookup {
public:
    explicit SnapshotLookup(const QList<FileRecord>& records);

    QHash<QString, qsizetype> recordIndexByPath;
    QHash<QString, QList<qsizetype>> childrenIndicesByParent;
    QList<qsizetype> rootIndices;
};
