#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/Storage/ScanIssue.h"
#include "VantrelCore/Storage/ScanScope.h"
#include "VantrelCore/Storage/SearchQuery.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class SnapshotLookup;

// A finished scan: every recorded item and the items that could not be read. Copies share the
// records and their indexes, each built once on first use and never written again.
class ScanSnapshot {
public:
    ScanSnapshot(QUuid id, ScanScope scope, QDateTime startedAt, QDateTime completedAt,
        QList<FileRecord> records, QList<ScanIssue> issues);

    const QUuid& id() const { return m_id; }
    const ScanScope& scope() const { return m_scope; }
    const QDateTime& startedAt() const { return m_startedAt; }
    const QDateTime& completedAt() const { return m_completedAt; }
    const QList<FileRecord>& records() const { return m_records; }
    const QList<ScanIssue>& issues() const { return m_issues; }

    // The record with exactly this path (the later one when two share it).
    std::optional<FileRecord> record(const QString& path) const;
    const FileRecord* find(const QString& path) const;
    // The records whose parent is `parentPath`, or the root records; largest first, equal sizes
    // in stored order.
    QList<FileRecord> children(const std::optional<QString>& parentPath) const;
    qint64 totalAllocatedBytes() const;

    // The snapshot after the given items and everything below them were deleted: ancestors
    // shrink, their issues go. Unchanged (same id) when none of the paths is recorded.
    ScanSnapshot removing(const QSet<QString>& paths) const;

    // The best `limit` matches of the query, best first; empty when `limit` is below 1. Runs on
    // the caller's thread.
    QList<FileRecord> search(const SearchQuery& query, qsizetype limit) const;
    // Makes what searching needs now, on the caller's thread and a few of its own, so that the
    // first search does not.
    void prepareSearch() const;

    const SnapshotLookup& lookup() const { return *m_lookup; }

    // Equal by id alone.
    friend bool operator==(const ScanSnapshot& a, const ScanSnapshot& b) { return a.m_id == b.m_id; }

private:
    QUuid m_id;
    ScanScope m_scope;
    QDateTime m_startedAt;
    QDateTime m_completedAt;
    QList<FileRecord> m_records;
    QList<ScanIssue> m_issues;
    std::shared_ptr<const SnapshotLookup> m_lookup;
};

size_t qHash(const ScanSnapshot& snapshot, size_t seed = 0);
