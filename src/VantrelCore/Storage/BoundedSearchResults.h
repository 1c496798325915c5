#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/Text/NameOrder.h"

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
    // Whether a match of at most this score and exactly this displayed size could still be
    // kept; false only when insert() would surely drop it.
    bool couldKeep(int maximumScore, qint64 displayBytes) const
    {
        if (m_heap.size() < m_limit || m_heap.isEmpty())
            return true;
        const Match& worst = m_heap.first();
        return maximumScore > worst.score || (maximumScore == worst.score && displayBytes >= worst.record->displayBytes());
    }
    // Best first.
    QList<FileRecord> sortedRecords() const;

    // Higher score, then larger displayed size, then the name in the file browser's order.
    bool isBetter(const Match& a, const Match& b) const;

private:
    void siftUp(qsizetype index);
    void siftDown(qsizetype index);

    qsizetype m_limit;
    QList<Match> m_heap;
    NameOrder m_byName;
};
