/*
 * Covers the snapshot held in memory and its JSON form. The first tests build small snapshots and
 * check child order, lookup by path, totals and scope defaults. The others encode a snapshot,
 * inspect the text, decode it and compare every field that must survive, including names that are
 * not valid UTF-8 and times before 1970. The last one damages a good encoding in one spot at a
 * time and expects the decoder to refuse it.
 */
#include "VantrelCore/Storage/ScanSnapshot.h"
#include "VantrelCore/Storage/SnapshotJson.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <gtest/gtest.h>

namespace {

// A negative aggregate, the default, means the same as the allocated size, which suits plain
// files. The root "/" has no parent and uses its whole path as name. The inode is a hash of the
// path, so records for the same path share an identity, though not an id.
FileRecord makeRecord(const QString& path, FileKind kind, qint64 allocated, qint64 aggregate = -1)
{
    FileRecord r;
    r.id = QUuid::createUuid();
    r.identity = FileIdentity { 42, quint64(qHash(path)) };
    r.path = path;
    if (path != u"/")
        r.parentPath = StoragePath::parent(path);
    r.name = path == u"/" ? path : StoragePath::lastComponent(path);
    r.kind = kind;
    r.logicalBytes = allocated;
    r.allocatedBytes = allocated;
    r.aggregateAllocatedBytes = aggregate < 0 ? allocated : aggregate;
    // Ends in 123 milliseconds, so a loss of fractions would show in comparisons.
    r.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    r.fileExtension = StoragePath::extension(r.name);
    return r;
}

// The record of `root` becomes the root record.
ScanSnapshot makeSnapshot(QList<FileRecord> records, const QString& root = QStringLiteral("/a"))
{
    // makeRecord gives "/a" the parent "/". Clearing it is what turns the record into the root
    // that children(nullopt) returns.
    for (FileRecord& r : records) {
        if (r.path == root)
            r.parentPath.reset();
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    return ScanSnapshot(QUuid::createUuid(), ScanScope(root), now, now.addSecs(3), std::move(records), {});
}

// Reduces records to paths in their given order, which is what the ordering checks compare.
QStringList paths(const QList<FileRecord>& records)
{
    QStringList result;
    for (const FileRecord& r : records)
        result.append(r.path);
    return result;
}

} // namespace

TEST(ScanSnapshotTest, ChildrenAreLargestFirstWithStableTiesAndDirectoriesByAggregate)
{
    // The folder's own allocation is small, its aggregate is the largest.
    const ScanSnapshot snapshot = makeSnapshot({
        makeRecord("/a", FileKind::directory, 4096, 100000),
        makeRecord("/a/first", FileKind::file, 500),
        makeRecord("/a/dir", FileKind::directory, 10, 9000),
        makeRecord("/a/second", FileKind::file, 500),
        makeRecord("/a/big", FileKind::file, 8000),
    });
    // The folder is ranked by its aggregate of 9000, ahead of the 8000 byte file, not by its own
    // 10 bytes. The two files of 500 bytes keep the order in which they were given.
    EXPECT_EQ(paths(snapshot.children(QStringLiteral("/a"))),
        QStringList({ "/a/dir", "/a/big", "/a/first", "/a/second" }));
    EXPECT_EQ(paths(snapshot.children(std::nullopt)), QStringList({ "/a" }));
    EXPECT_TRUE(snapshot.children(QStringLiteral("/nowhere")).isEmpty());
    // The total is the root record's aggregate, not a sum over the records.
    EXPECT_EQ(snapshot.totalAllocatedBytes(), 100000);
}

TEST(ScanSnapshotTest, LaterDuplicatePathWinsLookupButBothAreChildren)
{
    FileRecord early = makeRecord("/a/x", FileKind::file, 1);
    FileRecord late = makeRecord("/a/x", FileKind::file, 2);
    const ScanSnapshot snapshot = makeSnapshot({ makeRecord("/a", FileKind::directory, 1), early, late });
    // Both records share a path, so the ids tell which one the lookup returned. The child list is
    // not reduced to distinct paths and keeps both.
    EXPECT_EQ(snapshot.record("/a/x")->id, late.id);
    EXPECT_EQ(snapshot.children(QStringLiteral("/a")).size(), 2);
    EXPECT_FALSE(snapshot.record("/a/y"));
}

TEST(ScanSnapshotTest, TotalIsZeroWithoutTheRootRecordAndEqualityIsById)
{
    const ScanSnapshot snapshot = makeSnapshot({ makeRecord("/a/x", FileKind::file, 10) });
    // The 10 bytes of the file do not count, because without a record for the root there is no
    // aggregate to take.
    EXPECT_EQ(snapshot.totalAllocatedBytes(), 0);
    // Shares the id but has no records, and still compares equal. Tests that care about content
    // must compare records() themselves.
    const ScanSnapshot sameId(snapshot.id(), snapshot.scope(), snapshot.startedAt(), snapshot.completedAt(), {}, {});
    EXPECT_EQ(snapshot, sameId);
}

TEST(ScanSnapshotTest, ScopeDefaults)
{
    const ScanScope disk(QStringLiteral("/"));
    EXPECT_EQ(disk.displayName, "/");
    EXPECT_EQ(disk.volumeIdentifier, "/");
    // The root is cleaned before the name is taken: "Work/.." cancels out, the last slash goes,
    // and "Music" remains.
    const ScanScope folder(QStringLiteral("/home/ann/./Work/../Music/"));
    EXPECT_EQ(folder.root, "/home/ann/Music");
    EXPECT_EQ(folder.displayName, "Music");
    // An empty root takes the computer's name for display.
    EXPECT_EQ(ScanScope(QString()).displayName, ScanScope::computerName());
    // A name given explicitly wins over the one derived from the path.
    EXPECT_EQ(ScanScope("/x", QStringLiteral("Disk"), QStringLiteral("vol")).displayName, "Disk");
}

TEST(SnapshotJsonTest, RoundTripKeepsRecordsLookupsAndOptionalKeys)
{
    // Has neither identity nor time, to show that absent values come back as absent and not as
    // zero.
    FileRecord bare = makeRecord("/a/bare.dat", FileKind::other, 0);
    bare.identity.reset();
    bare.modifiedAt.reset();
    FileRecord root = makeRecord("/a", FileKind::package, 8192, 16384);
    root.parentPath.reset();
    // The name holds a quote, a backslash and a tab, which JSON must escape.
    FileRecord big = makeRecord("/a/big \"quoted\"\\ \t.PDF", FileKind::file, 8192);
    // The device is the largest 64-bit number and the inode lies above 2^63. Both would be damaged
    // by a signed integer or by a double, which is exact just up to 2^53.
    big.identity = FileIdentity { std::numeric_limits<quint64>::max(), (quint64(1) << 63) + 7 };
    big.isHidden = true;
    big.isHardLinkDuplicate = true;
    big.risk = RiskLevel::high;
    big.modifiedAt = QDateTime::fromMSecsSinceEpoch(-12'345'678, Qt::UTC); // before 1970
    FileRecord emoji = makeRecord(QString::fromUtf8("/a/r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80.txt"), FileKind::file, 4096);
    // Modification times keep their nanoseconds, before 2001 and before 1970 too.
    FileRecord precise = makeRecord("/a/precise", FileKind::file, 1);
    precise.modifiedAt = FileTime(1'700'000'000, 123'456'789);
    FileRecord earlyPrecise = makeRecord("/a/early", FileKind::file, 1);
    // Seconds are rounded down and nanoseconds count upwards from there, so this is
    // -1,000,000,000.000000001 seconds, one nanosecond before a whole second.
    earlyPrecise.modifiedAt = FileTime(-1'000'000'001, 999'999'999);
    // The start lies half a second after the beginning of 2001, from which the JSON counts its
    // dates, so it must appear as 0.5.
    ScanSnapshot snapshot(QUuid::createUuid(), ScanScope("/a", QStringLiteral("Disk \u00e9"), QStringLiteral("vol")),
        QDateTime::fromMSecsSinceEpoch(978'307'200'500, Qt::UTC), QDateTime::fromMSecsSinceEpoch(1'800'000'000'001, Qt::UTC),
        { root, bare, big, emoji, precise, earlyPrecise }, { { "/a/locked", "Permission denied" } });

    const QByteArray json = SnapshotJson::encode(snapshot);
    // The lookup tables are not part of the text; decoding has to build them again, which the
    // record() and children() checks below confirm.
    EXPECT_FALSE(json.contains("lookup"));
    EXPECT_TRUE(json.contains("\"device\":18446744073709551615"));
    EXPECT_TRUE(json.contains(snapshot.id().toString(QUuid::WithoutBraces).toUpper().toLatin1()));
    EXPECT_TRUE(json.contains("\"startedAt\":0.5"));
    // 1,700,000,000 - 978,307,200 = 721,692,800, and the nine decimals follow unchanged. A double
    // could not hold that many digits at this size.
    EXPECT_TRUE(json.contains("\"modifiedAt\":721692800.123456789")) << json.toStdString();

    const auto decoded = SnapshotJson::decode(json);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->id(), snapshot.id());
    EXPECT_EQ(decoded->scope(), snapshot.scope());
    EXPECT_EQ(decoded->startedAt(), snapshot.startedAt());
    EXPECT_EQ(decoded->completedAt(), snapshot.completedAt());
    EXPECT_EQ(decoded->records(), snapshot.records());
    EXPECT_EQ(decoded->issues(), snapshot.issues());
    EXPECT_FALSE(decoded->record("/a/bare.dat")->identity);
    EXPECT_FALSE(decoded->record("/a/bare.dat")->modifiedAt);
    // Compares paths in order, so the rebuilt child lists must also be sorted as before.
    EXPECT_EQ(paths(decoded->children(QStringLiteral("/a"))), paths(snapshot.children(QStringLiteral("/a"))));
    EXPECT_EQ(decoded->totalAllocatedBytes(), 16384);
}

TEST(SnapshotJsonTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    const QByteArray latin1Name = "/a/caf\xE9";  // Latin-1 é
    const QByteArray brokenName = "/a/caf\xC3";  // a cut UTF-8 sequence
    const QByteArray strayName = "/a/\xFF\xFE";
    FileRecord root = makeRecord("/a", FileKind::directory, 1);
    root.parentPath.reset();
    QList<FileRecord> records = { root };
    for (const QByteArray& bytes : { latin1Name, brokenName, strayName }) {
        const QString path = StoragePath::fromBytes(bytes);
        // The conversion has to be reversible byte for byte, or the file could no longer be found
        // on disk under its stored path.
        EXPECT_EQ(StoragePath::toBytes(path), bytes);
        records.append(makeRecord(path, FileKind::file, 1));
    }
    // With an ordinary replacement character for bad bytes, both names would turn into the same
    // path.
    EXPECT_NE(records[1].path, records[2].path);
    const ScanSnapshot snapshot = makeSnapshot(records);
    const QByteArray json = SnapshotJson::encode(snapshot);
    // A byte that is not valid UTF-8 becomes a lone surrogate, 0xDC00 plus the byte: 0xFF gives
    // dcff and 0xFE gives dcfe. It is written as an escape.
    EXPECT_TRUE(json.contains("\\udcff\\udcfe"));
    const auto decoded = SnapshotJson::decode(json);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->records(), snapshot.records());
    // Looking up by converted bytes shows that the decoded paths still work as keys.
    for (const QByteArray& bytes : { latin1Name, brokenName, strayName })
        EXPECT_TRUE(decoded->record(StoragePath::fromBytes(bytes))) << bytes.toHex().toStdString();
}

TEST(SnapshotJsonTest, HandWrittenFormDecodes)
{
    // Lower-case id, null optionals, unknown keys, key order of another writer.
    const QByteArray json = R"({"issues":[],"records":[
        {"risk":0,"kind":1,"id":"0f8fad5b-d9cb-469f-a165-70867728950e","path":"/w","name":"w","logicalBytes":1,
         "allocatedBytes":4096,"aggregateAllocatedBytes":4096,"fileExtension":"","isHidden":false,
         "isCloudPlaceholder":false,"isHardLinkDuplicate":false,"parentPath":null,"identity":null,"modifiedAt":null,"extra":[1,{"x":null}]}],
        "completedAt":1.25,"startedAt":-1,"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7",
        "scope":{"root":"file:///w","displayName":"w","volumeIdentifier":"/w"}})";
    const auto decoded = SnapshotJson::decode(json);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->id(), QUuid("7C9E6679-7425-40DE-944B-E07FC1F90AE7"));
    // Dates are seconds from the start of 2001: 978,307,200 + 1.25 gives 978,307,201.250 seconds
    // since 1970, and -1 gives the second before that start.
    EXPECT_EQ(decoded->completedAt(), QDateTime::fromMSecsSinceEpoch(978'307'201'250, Qt::UTC));
    EXPECT_EQ(decoded->startedAt(), QDateTime::fromMSecsSinceEpoch(978'307'199'000, Qt::UTC));
    ASSERT_EQ(decoded->records().size(), 1);
    EXPECT_EQ(decoded->records()[0].id, QUuid("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    // The scope root is written as a file URL while the record uses a plain path. A total of 4096
    // shows that the two were matched.
    EXPECT_EQ(decoded->totalAllocatedBytes(), 4096);
}

TEST(SnapshotJsonTest, BadSnapshotsAreRejected)
{
    FileRecord root = makeRecord("/a", FileKind::directory, 1);
    root.parentPath.reset();
    const QByteArray good = SnapshotJson::encode(makeSnapshot({ root, makeRecord("/a/f", FileKind::file, 1) }));
    // Makes sure the untouched text decodes, so a refusal below is due to the damage.
    ASSERT_TRUE(SnapshotJson::decode(good));
    // Each row swaps one piece of the good text for another. Rows that end in "x": leave the old
    // value behind under an unknown key, which the decoder ignores, so the new value is what it
    // objects to. 1e999 is valid JSON but too large for a double. The largest negative aggregate
    // still fits 64 bits and must be refused for its sign. 9e12 seconds are roughly 285,000 years.
    const struct {
        const char* what;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        { "kind out of range", "\"kind\":0", "\"kind\":5" },
        { "risk out of range", "\"risk\":0", "\"risk\":4" },
        { "size as text", "\"logicalBytes\":1,", "\"logicalBytes\":\"1\"," },
        { "missing name", "\"name\":\"f\",", "" },
        { "parent that is not the folder", "\"parentPath\":\"/a\"", "\"parentPath\":\"/a/f\"" },
        { "relative path", "\"path\":\"/a/f\"", "\"path\":\"a/f\"" },
        { "missing issues", ",\"issues\":[]", "" },
        { "trailing data", "\"issues\":[]}", "\"issues\":[]}x" },
        { "truncated", "\"issues\":[]}", "\"issues\":[" },
        { "infinite date", "\"startedAt\":", "\"startedAt\":1e999,\"x\":" },
        { "negative size", "\"logicalBytes\":1,", "\"logicalBytes\":-1," },
        { "negative allocation", "\"allocatedBytes\":1,", "\"allocatedBytes\":-4096," },
        { "negative aggregate", "\"aggregateAllocatedBytes\":1,", "\"aggregateAllocatedBytes\":-9223372036854775808," },
        { "modification far beyond any calendar", "\"modifiedAt\":", "\"modifiedAt\":9000000000000,\"x\":" },
        { "modification far before any calendar", "\"modifiedAt\":", "\"modifiedAt\":-9e12,\"x\":" },
    };
    for (const auto& c : cases) {
        QByteArray json = good;
        // If the encoder's spelling changes, a pattern may no longer occur; this stops the test
        // rather than letting a case go on without its damage.
        ASSERT_TRUE(json.contains(c.from)) << c.what;
        // Changes just the last occurrence, so where both records contain the text it is the file
        // "/a/f" that is damaged and the root stays intact.
        json.replace(json.lastIndexOf(c.from), c.from.size(), c.to);
        EXPECT_FALSE(SnapshotJson::decode(json)) << c.what;
    }
}
