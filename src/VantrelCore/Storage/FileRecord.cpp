#include "VantrelCore/Storage/FileRecord.h"

#include <QHashFunctions>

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
