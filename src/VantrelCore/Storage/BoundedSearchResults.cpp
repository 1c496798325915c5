/*
 * Each insertion fills a free slot or replaces the top, and one sift then restores the heap. The
 * heap stores pointers, so inserted records must stay alive and in place until sortedRecords() has
 * copied them. The same ranking decides what is dropped and the final order.
 */
#include "VantrelCore/Storage/BoundedSearchResults.h"

#include <algorithm>

BoundedSearchResults::BoundedSearchResults(qsizetype limit) : m_limit(limit)
{
    m_heap.reserve(std::max<qsizetype>(limit, 0));
}

bool BoundedSearchResults::isBetter(const Match& a, const Match& b) const
{
    if (a.score != b.score)
        return a.score > b.score;
    const qint64 aBytes = a.record->displayBytes();
    const qint64 bBytes = b.record->displayBytes();
    if (aBytes != bBytes)
        return aBytes > bBytes;
    return m_byName(a.record->name, b.record->name);
}

// A newcomer that ties with the worst kept match is dropped, and a limit of zero or below keeps
// nothing.
void BoundedSearchResults::insert(const FileRecord& record, int score)
{
    const Match match { &record, score };
    if (m_heap.size() < m_limit) {
        m_heap.append(match);
        siftUp(m_heap.size() - 1);
    } else if (!m_heap.isEmpty() && isBetter(match, m_heap[0])) {
        m_heap[0] = match;
        siftDown(0);
    }
}

void BoundedSearchResults::siftUp(qsizetype index)
{
    while (index > 0) {
        const qsizetype parent = (index - 1) / 2;
        if (!isBetter(m_heap[parent], m_heap[index]))
            return;
        std::swap(m_heap[parent], m_heap[index]);
        index = parent;
    }
}

void BoundedSearchResults::siftDown(qsizetype index)
{
    for (;;) {
        const qsizetype left = 2 * index + 1;
        if (left >= m_heap.size())
            return;
        qsizetype child = left;
        // The worse child must rise, or it would sit below a better sibling: when 8 replaces 5 in
        // scores [5, 7, 9], 7 rises, giving [7, 8, 9].
        if (left + 1 < m_heap.size() && isBetter(m_heap[left], m_heap[left + 1]))
            child = left + 1;
        if (!isBetter(m_heap[index], m_heap[child]))
            return;
        std::swap(m_heap[index], m_heap[child]);
        index = child;
    }
}

QList<FileRecord> BoundedSearchResults::sortedRecords() const
{
    // Sorting a copy leaves the heap intact for further insertions.
    QList<Match> ordered = m_heap;
    std::stable_sort(ordered.begin(), ordered.end(), [this](const Match& a, const Match& b) { return isBetter(a, b); });
    QList<FileRecord> records;
    records.reserve(ordered.size());
    for (const Match& match : ordered)
        records.append(*match.record);
    return records;
}
