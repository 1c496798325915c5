#include "VantrelCore/Storage/SnapshotJson.h"
#include "VantrelCore/Storage/SnapshotPayload.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

namespace {

FileRecord makeRecord(const QString& path, FileKind kind, qint64 allocated)
{
    FileRecord r;
    r.id = QUuid::createUuid();
    r.identity = FileIdentity { 42, quint64(qHash(path)) };
    r.path = path;
    r.parentPath = StoragePath::parent(path);
    r.name = StoragePath::lastComponent(path);
    r.kind = kind;
    r.logicalBytes = allocated;
    r.allocatedBytes = r.aggregateAllocatedBytes = allocated;
    r.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    r.fileExtension = StoragePath::extension(r.name);
    return r;
}

// Records of every shape the compact form writes differently: a root without a folder, a
// folder met again after others, names in Latin-1, in UTF-16 and with stray bytes, a record
// without identity or date, and a record whose name is not the last part of its path.
ScanSnapshot variedSnapshot()
{
    FileRecord root = makeRecord("/a", FileKind::package, 8192);
    root.parentPath.reset();
    root.aggregateAllocatedBytes = 1 << 20;
    FileRecord bare = makeRecord("/a/bare.dat", FileKind::other, 0);
    bare.identity.reset();
    bare.modifiedAt.reset();
    FileRecord big = makeRecord("/a/sub/big \"quoted\"\\ \t.PDF", FileKind::file, 8192);
    big.identity = FileIdentity { std::numeric_limits<quint64>::max(), (quint64(1) << 63) + 7 };
    big.logicalBytes = std::numeric_limits<qint64>::max();
    big.isHidden = big.isHardLinkDuplicate = big.isCloudPlaceholder = true;
    big.risk = RiskLevel::blocked;
    big.modifiedAt = QDateTime::fromMSecsSinceEpoch(-12'345'678, Qt::UTC);
    FileRecord sub = makeRecord("/a/sub", FileKind::directory, 4096);
    FileRecord latin1 = makeRecord(QString::fromUtf8("/a/r\xC3\xA9sum\xC3\xA9.txt"), FileKind::file, 4096);
    FileRecord wide = makeRecord(QString::fromUtf8("/a/sub/\xE6\x97\xA5\xE8\xAA\x9E \xF0\x9F\x98\x80.md"), FileKind::file, 1);
    FileRecord stray = makeRecord(StoragePath::fromBytes("/a/caf\xC3\xFF"), FileKind::symbolicLink, 0);
    FileRecord renamed = makeRecord("/a/file", FileKind::file, 1);
    renamed.name = QStringLiteral("shown name");
    FileRecord top = makeRecord("/top", FileKind::file, 1); // in "/"
    return ScanSnapshot(QUuid::createUuid(), ScanScope("/a", QStringLiteral("Disk \u00e9\u4e2d"), QStringLiteral("vol")),
        QDateTime::fromMSecsSinceEpoch(978'307'200'500, Qt::UTC), QDateTime::fromMSecsSinceEpoch(1'800'000'000'001, Qt::UTC),
        { root, bare, big, sub, latin1, wide, stray, renamed, top },
        { { "/a/locked", "Permission denied" }, { StoragePath::fromBytes("/a/\xFE"), "x" } });
}

} // namespace

TEST(SnapshotPayloadTest, RoundTripKeepsEveryFieldAndTheExactBytesOfNames)
{
    const ScanSnapshot snapshot = variedSnapshot();
    const QByteArray payload = SnapshotPayload::encode(snapshot);
    ASSERT_TRUE(SnapshotPayload::isCompact(payload));
    EXPECT_FALSE(SnapshotPayload::isCompact(SnapshotJson::encode(snapshot)));
    EXPECT_LT(payload.size(), SnapshotJson::encode(snapshot).size() / 2);

    const auto decoded = SnapshotPayload::decode(payload);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->id(), snapshot.id());
    EXPECT_EQ(decoded->scope(), snapshot.scope());
    EXPECT_EQ(decoded->startedAt(), snapshot.startedAt());
    EXPECT_EQ(decoded->completedAt(), snapshot.completedAt());
    EXPECT_EQ(decoded->records(), snapshot.records());
    EXPECT_EQ(decoded->issues(), snapshot.issues());
    EXPECT_EQ(StoragePath::toBytes(decoded->records()[6].path), QByteArray("/a/caf\xC3\xFF"));
    EXPECT_EQ(decoded->record("/a/file")->name, "shown name");
    EXPECT_EQ(decoded->children(QStringLiteral("/a/sub")).size(), 2);
    // Copies of one folder's path share their text instead of holding one each.
    EXPECT_EQ(decoded->records()[2].parentPath->constData(), decoded->records()[5].parentPath->constData());
}

TEST(SnapshotPayloadTest, DamagedPayloadsAreRejectedWithAReason)
{
    const QByteArray payload = SnapshotPayload::encode(variedSnapshot());
    // Cut anywhere: never a crash, never a snapshot.
    for (qsizetype size = 0; size < payload.size(); ++size) {
        const auto cut = SnapshotPayload::decode(QByteArrayView(payload).first(size));
        ASSERT_FALSE(cut) << size;
        EXPECT_FALSE(cut.error().isEmpty());
    }
    EXPECT_FALSE(SnapshotPayload::decode(payload + 'x'));

    // A record count far beyond what the bytes could hold reserves nothing.
    const ScanSnapshot empty(QUuid::createUuid(), ScanScope("/a", QStringLiteral("a"), QStringLiteral("v")),
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), {}, {});
    QByteArray huge = SnapshotPayload::encode(empty);
    qToLittleEndian(std::numeric_limits<quint64>::max() / 2, huge.data() + huge.size() - 8);
    EXPECT_FALSE(SnapshotPayload::decode(huge));

    // A record whose folder is not the folder of its path, and one of an unknown kind.
    FileRecord root = makeRecord("/a", FileKind::directory, 1);
    root.parentPath.reset();
    FileRecord astray = makeRecord("/a/b", FileKind::file, 1);
    astray.parentPath = QStringLiteral("/elsewhere");
    const auto mismatched = SnapshotPayload::decode(SnapshotPayload::encode(
        ScanSnapshot(QUuid::createUuid(), ScanScope("/a"), {}, {}, { root, astray }, {})));
    ASSERT_FALSE(mismatched);
    EXPECT_TRUE(mismatched.error().contains("/elsewhere"));
    QByteArray unknownKind = SnapshotPayload::encode(ScanSnapshot(QUuid::createUuid(), empty.scope(),
        empty.startedAt(), empty.completedAt(), { root }, {}));
    const qsizetype firstRecord = SnapshotPayload::encode(empty).size();
    unknownKind[firstRecord + 1] = 9;
    const auto badKind = SnapshotPayload::decode(unknownKind);
    ASSERT_FALSE(badKind);
    EXPECT_TRUE(badKind.error().contains("kind"));
}

// Large snapshots are written and read in runs of records, each on a thread of its own, with
// folder numbers of their own: a folder whose records span a run boundary, and names that are
// not Latin-1 in every run, must come back exactly.
TEST(SnapshotPayloadTest, RecordsInManyRunsComeBackExactly)
{
    QList<FileRecord> records;
    FileRecord root = makeRecord("/r", FileKind::directory, 4096);
    root.parentPath.reset();
    records.append(root);
    for (int folder = 0; folder < 7; ++folder) {
        const QString folderPath = QStringLiteral("/r/f%1").arg(folder);
        records.append(makeRecord(folderPath, FileKind::directory, 4096));
        for (int i = 0; i < 15000; ++i)
            records.append(makeRecord(folderPath + (i % 1000 ? QStringLiteral("/n%1.txt") : QStringLiteral("/\u65e5%1")).arg(i),
                FileKind::file, i));
    }
    const ScanSnapshot snapshot(QUuid::createUuid(), ScanScope("/r"), {}, {}, records, { { "/r/x", "denied" } });
    const QByteArray payload = SnapshotPayload::encode(snapshot);
    const auto decoded = SnapshotPayload::decode(payload);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->records(), snapshot.records());
    EXPECT_EQ(decoded->issues(), snapshot.issues());
    EXPECT_EQ(decoded->children(QStringLiteral("/r/f3")).size(), 15000);

    // Damage where one run ends and the next begins.
    QByteArray shifted = payload;
    const qsizetype table = payload.indexOf(QByteArray::fromRawData("\x00\x80\x00\x00\x00\x00\x00\x00", 8));
    ASSERT_GT(table, 0); // the second run starts at record 32768
    qToLittleEndian(qFromLittleEndian<quint64>(shifted.constData() + table + 8) + 1, shifted.data() + table + 8);
    EXPECT_FALSE(SnapshotPayload::decode(shifted));
    QByteArray backwards = payload;
    qToLittleEndian(quint64(0), backwards.data() + table);
    const auto outOfOrder = SnapshotPayload::decode(backwards);
    ASSERT_FALSE(outOfOrder);
    EXPECT_TRUE(outOfOrder.error().contains("order"));
}

// A payload stored before records came in runs: the same records, one run, no table of runs.
TEST(SnapshotPayloadTest, PayloadWrittenAsOneRunStillLoads)
{
    const ScanSnapshot snapshot = variedSnapshot();
    QByteArray payload = SnapshotPayload::encode(snapshot);
    // The table of later runs is the eight bytes (a count of 0) before the record count, which
    // follows the issues.
    const ScanSnapshot noRecords(snapshot.id(), snapshot.scope(), snapshot.startedAt(), snapshot.completedAt(), {},
        snapshot.issues());
    const qsizetype table = SnapshotPayload::encode(noRecords).size() - 16;
    ASSERT_EQ(qFromLittleEndian<quint64>(payload.constData() + table), 0u);
    payload.remove(table, 8);
    payload[6] = '1';
    ASSERT_TRUE(SnapshotPayload::isCompact(payload));
    const auto decoded = SnapshotPayload::decode(payload);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->records(), snapshot.records());
}
