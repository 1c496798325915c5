/*
 * Conversions for the parts of a file record: milliseconds to and from split seconds and
 * nanoseconds, stored integers to enums with a range check, and hashes that agree with the
 * defaulted equality.
 */
#include "VantrelCore/Storage/FileRecord.h"

#include <QHashFunctions>

FileTime::FileTime(const QDateTime& date)
    : FileTime(date.isValid() ? fromMSecsSinceEpoch(date.toMSecsSinceEpoch()) : FileTime())
{
}

FileTime FileTime::fromMSecsSinceEpoch(qint64 msecs)
{
    qint64 whole = msecs / 1000;
    qint64 rest = msecs % 1000;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest; borrowing one
    // second keeps the nanoseconds at 0 or more. For -1 ms, 0 and -1 become -1 s and 999,000,000
    // ns.
    if (rest < 0) {
        --whole;
        rest += 1000;
    }
    return FileTime(whole, qint32(rest * 1'000'000));
}

bool FileTime::isValid() const
{
    return seconds >= -secondsLimit && seconds <= secondsLimit && nanoseconds >= 0 && nanoseconds < 1'000'000'000;
}

qint64 FileTime::toMSecsSinceEpoch() const
{
    return seconds * 1000 + nanoseconds / 1'000'000;
}

QDateTime FileTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMSecsSinceEpoch(), Qt::UTC);
}

size_t qHash(const FileIdentity& identity, size_t seed)
{
    return qHashMulti(seed, identity.device, identity.inode);
}

std::optional<FileKind> fileKindFromRaw(qint64 raw)
{
    if (raw < 0 || raw > qint64(FileKind::other))
        return std::nullopt;
    return FileKind(raw);
}

std::optional<RiskLevel> riskLevelFromRaw(qint64 raw)
{
    if (raw < 0 || raw > qint64(RiskLevel::blocked))
        return std::nullopt;
    return RiskLevel(raw);
}

size_t qHash(const FileRecord& record, size_t seed)
{
    // Equal records have equal ids, paths and sizes; the other fields only refine equality.
    return qHashMulti(seed, record.id, record.path, record.aggregateAllocatedBytes);
}
