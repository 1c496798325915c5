#pragma once

#include "VantrelCore/Storage/FileRecord.h"

#include <QCollator>
#include <QList>

// Keeps the best `limit` matches of a search in a min-heap (the worst kept match on top), so a
// search over millions of records holds only `limit` of them.
class BoundedSearchResults {
public:
    struct Match {
        const FileRecord* record;
        int score;
    };

    explicit BoundedSearchResults(qsizetype limit);

    void insert(const FileRecord& record, int score);
    // Best first.
    QList<FileRecord> sortedRecords() const;

    // Higher score, then larger displayed size, then the name in the file browser's order.
    bool isBetter(const Match& a, const Match& b) const;

private:
    void siftUp(qsizetype index);
    void siftDown(qsizetype index);

    qsizetype m_limit;
    QList<Match> m_heap;
    QCollator m_collator;
};
