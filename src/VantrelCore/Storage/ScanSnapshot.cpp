/*
 * Answers path, child and search queries on a finished scan through indexes built on first use,
 * and derives a smaller snapshot after a removal. The indexes hold positions in the record list,
 * not records, so each accessor must be passed the list its index was built from. Lookups by path
 * and the removal go through find(), which triggers the path index; search has an index of its
 * own. Both are built under a once flag, so threads sharing a snapshot can ask at the same time.
 */
#include "VantrelCore/Storage/ScanSnapshot.h"

#include "VantrelCore/Storage/BoundedSearchResults.h"
#include "VantrelCore/Storage/SnapshotLookup.h"
#include "VantrelCore/Storage/StorageSearchPlan.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <algorithm>
#include <limits>

SnapshotLookup::Paths::Paths(const QList<FileRecord>& records)
{
    recordIndexByPath.reserve(records.size());
    // Guesses one folder per eight records, and at least one; the table still grows when there are
    // more.
    childrenIndicesByParent.reserve(std::max<qsizetype>(records.size(), 8) / 8);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const FileRecord& record = records[i];
        // Inserting replaces an earlier entry, so the last record with a path wins the lookup,
        // while all of them stay in the child lists.
        recordIndexByPath.insert(record.path, i);
        if (record.parentPath)
            childrenIndicesByParent[*record.parentPath].append(i);
        else
            rootIndices.append(i);
    }
    // Strictly greater, as a sort needs; with the stable sort, records of equal size keep their
    // stored order.
    const auto largestFirst = [&records](qsizetype a, qsizetype b) {
        return records[a].displayBytes() > records[b].displayBytes();
    };
    for (QList<qsizetype>& children : childrenIndicesByParent)
        std::stable_sort(children.begin(), children.end(), largestFirst);
    std::stable_sort(rootIndices.begin(), rootIndices.end(), largestFirst);
}

const SnapshotLookup::Paths& SnapshotLookup::paths(const QList<FileRecord>& records) const
{
    // Concurrent first callers wait here until one of them has built the index; afterwards it is
    // only read.
    std::call_once(m_pathsOnce, [&] { m_paths = std::make_unique<const Paths>(records); });
    return *m_paths;
}

const StorageSearchIndex& SnapshotLookup::searchIndex(const QList<FileRecord>& records) const
{
    std::call_once(m_searchIndexOnce, [&] { m_searchIndex = std::make_unique<const StorageSearchIndex>(records); });
    return *m_searchIndex;
}

void SnapshotLookup::adoptSearchIndex(const QList<FileRecord>& records, StorageSearchIndex index) const
{
    // An index of another length cannot match these positions. It is dropped, and the first search
    // builds one instead.
    if (index.size() != records.size())
        return;
    // Does nothing when an index was already built or adopted, so references handed out earlier
    // stay valid.
    std::call_once(m_searchIndexOnce, [&] { m_searchIndex = std::make_unique<const StorageSearchIndex>(std::move(index)); });
}

ScanSnapshot::ScanSnapshot(QUuid id, ScanScope scope, QDateTime startedAt, QDateTime completedAt,
    QList<FileRecord> records, QList<ScanIssue> issues)
    : m_id(id)
    , m_scope(std::move(scope))
    , m_startedAt(std::move(startedAt))
    , m_completedAt(std::move(completedAt))
    , m_records(std::move(records))
    , m_issues(std::move(issues))
    , m_lookup(std::make_shared<const SnapshotLookup>())
{
}

const FileRecord* ScanSnapshot::find(const QString& path) const
{
    const SnapshotLookup::Paths& paths = m_lookup->paths(m_records);
    const auto found = paths.recordIndexByPath.constFind(path);
    // The pointer leads into this snapshot's record list and must not be kept longer than that
    // list lives.
    return found == paths.recordIndexByPath.constEnd() ? nullptr : &m_records[*found];
}

std::optional<FileRecord> ScanSnapshot::record(const QString& path) const
{
    const FileRecord* found = find(path);
    return found ? std::optional(*found) : std::nullopt;
}

QList<FileRecord> ScanSnapshot::children(const std::optional<QString>& parentPath) const
{
    const SnapshotLookup::Paths& paths = m_lookup->paths(m_records);
    const QList<qsizetype>* indices = &paths.rootIndices;
    if (parentPath) {
        const auto found = paths.childrenIndicesByParent.constFind(*parentPath);
        if (found == paths.childrenIndicesByParent.constEnd())
            return {};
        indices = &*found;
    }
    QList<FileRecord> result;
    result.reserve(indices->size());
    for (const qsizetype index : *indices)
        result.append(m_records[index]);
    return result;
}

qint64 ScanSnapshot::totalAllocatedBytes() const
{
    const FileRecord* root = find(m_scope.root);
    return root ? root->aggregateAllocatedBytes : 0;
}

ScanSnapshot ScanSnapshot::removing(const QSet<QString>& paths) const
{
    QList<QString> candidates;
    for (const QString& path : paths) {
        if (find(path))
            candidates.append(path);
    }
    struct RemovalRoot {
        QString path;
        qint64 removedBytes;
    };
    QList<RemovalRoot> roots;
    for (const QString& candidate : candidates) {
        // A path below another candidate is already counted in that one's aggregate. With "/a" and
        // "/a/b" both given, only "/a" becomes a root, so the bytes of "/a/b" are subtracted once.
        const bool covered = std::any_of(candidates.cbegin(), candidates.cend(),
            [&](const QString& other) { return StoragePath::isBelow(candidate, other); });
        if (!covered)
            roots.append({ candidate, find(candidate)->aggregateAllocatedBytes });
    }
    if (roots.isEmpty())
        return *this;

    const auto isRemoved = [&roots](const QString& path) {
        return std::any_of(roots.cbegin(), roots.cend(),
            [&](const RemovalRoot& root) { return StoragePath::isSameOrBelow(path, root.path); });
    };

    QList<FileRecord> survivors;
    survivors.reserve(m_records.size());
    for (const FileRecord& record : m_records) {
        if (isRemoved(record.path))
            continue;
        FileRecord kept = record;
        if (kept.isContainer()) {
            qint64 removed = 0;
            for (const RemovalRoot& root : roots) {
                // Saturates: sizes are never negative, but many huge ones must not wrap around.
                if (StoragePath::isBelow(root.path, kept.path) && __builtin_add_overflow(removed, root.removedBytes, &removed))
                    removed = std::numeric_limits<qint64>::max();
            }
            // The result never falls below the container's own allocation. With an aggregate of
            // 100 and 4 of its own, removing 30 leaves 70, and removing 120 leaves 4.
            if (removed != 0)
                kept.aggregateAllocatedBytes = std::max(kept.aggregateAllocatedBytes - removed, kept.allocatedBytes);
        }
        survivors.append(std::move(kept));
    }
    QList<ScanIssue> issues;
    for (const ScanIssue& issue : m_issues) {
        if (!isRemoved(issue.path))
            issues.append(issue);
    }
    // Snapshots are equal by id alone, so the changed one needs a new id; the constructor also
    // gives it an empty lookup, as the old positions no longer fit.
    return ScanSnapshot(QUuid::createUuid(), m_scope, m_startedAt, m_completedAt, std::move(survivors), std::move(issues));
}

QList<FileRecord> ScanSnapshot::search(const SearchQuery& query, qsizetype limit) const
{
    if (limit < 1)
        return {};
    return m_lookup->searchIndex(m_records).search(m_records, StorageSearchPlan(query), limit);
}

void ScanSnapshot::prepareSearch() const
{
    m_lookup->searchIndex(m_records);
}

size_t qHash(const ScanSnapshot& snapshot, size_t seed)
{
    return qHash(snapshot.id(), seed);
}
