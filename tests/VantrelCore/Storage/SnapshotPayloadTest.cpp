/*
 * Checks that the compact binary form of a scan snapshot gives back what was put in, and that
 * bytes it cannot trust are refused with a reason. Helpers build records and snapshots; the tests
 * encode them, decode the result and compare, or change bytes in between. The form ends in a
 * checksum, so a test aimed at a later check must call reseal() after its edit, or the checksum
 * answers first. Payloads in older forms are kept as literal bytes and must load to the snapshot
 * that storedEarlier() builds.
 */
#include "VantrelCore/Storage/SnapshotJson.h"
#include "VantrelCore/Storage/SnapshotPayload.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <zlib.h>

namespace {

// Parent, name and extension are all derived from the path, so the record agrees with itself and a
// test can spoil one field on its own. The id is new on each call, so a decoded snapshot has to be
// compared with the one that was encoded, not with one built again.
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

// Writes the checksum of a payload changed by hand, so that the decoder's own checks are reached.
void reseal(QByteArray& payload)
{
    // The checksum is the last four bytes, little-endian, and covers everything before them: a
    // payload of 100 bytes is summed over bytes 0 to 95. The payload must hold at least four
    // bytes, or the length would turn negative.
    const qsizetype body = payload.size() - 4;
    qToLittleEndian(quint32(::crc32(0, reinterpret_cast<const Bytef*>(payload.constData()), uInt(body))), payload.data() + body);
}

// Records of every shape the compact form writes differently: a root without a folder, a
// folder met again after others, names in Latin-1, in UTF-16 and with stray bytes, a record
// without identity or date, and a record whose name is not the last part of its path.
ScanSnapshot variedSnapshot()
{
    FileRecord root = makeRecord("/a", FileKind::package, 8192);
    root.parentPath.reset();
    // Differs from the 8192 bytes allocated, so a codec that mixed up the two fields would show.
    root.aggregateAllocatedBytes = 1 << 20;
    FileRecord bare = makeRecord("/a/bare.dat", FileKind::other, 0);
    bare.identity.reset();
    bare.modifiedAt.reset();
    // Quotes, a backslash and a tab are characters that JSON has to escape. The folder of this
    // record, /a/sub, gets a record of its own only later in the list, so a folder can be named as
    // a parent before it is listed.
    FileRecord big = makeRecord("/a/sub/big \"quoted\"\\ \t.PDF", FileKind::file, 8192);
    // Both numbers lie beyond the signed 64-bit range. Passing 2^63 + 7 through a double would
    // round it to 2^63 and lose the 7.
    big.identity = FileIdentity { std::numeric_limits<quint64>::max(), (quint64(1) << 63) + 7 };
    big.logicalBytes = std::numeric_limits<qint64>::max();
    big.isHidden = big.isHardLinkDuplicate = big.isCloudPlaceholder = true;
    big.risk = RiskLevel::blocked;
    // A moment before 1970 with a fraction of a second: -12,345.678 s is -12,346 whole seconds
    // plus 322 ms when rounded down, but -12,345 when cut towards zero, so the two ways of
    // splitting must not be mixed.
    big.modifiedAt = QDateTime::fromMSecsSinceEpoch(-12'345'678, Qt::UTC);
    FileRecord sub = makeRecord("/a/sub", FileKind::directory, 4096);
    FileRecord latin1 = makeRecord(QString::fromUtf8("/a/r\xC3\xA9sum\xC3\xA9.txt"), FileKind::file, 4096);
    // Two characters outside Latin-1 and one that UTF-16 holds as a surrogate pair, so units and
    // characters differ in number.
    FileRecord wide = makeRecord(QString::fromUtf8("/a/sub/\xE6\x97\xA5\xE8\xAA\x9E \xF0\x9F\x98\x80.md"), FileKind::file, 1);
    // The bytes C3 FF are not valid UTF-8: C3 announces a second byte that FF cannot be. Ordinary
    // decoding would replace them, so the path goes through fromBytes().
    FileRecord stray = makeRecord(StoragePath::fromBytes("/a/caf\xC3\xFF"), FileKind::symbolicLink, 0);
    FileRecord renamed = makeRecord("/a/file", FileKind::file, 1);
    renamed.name = QStringLiteral("shown name");
    FileRecord top = makeRecord("/top", FileKind::file, 1); // in "/"
    // The nanoseconds are not a whole number of milliseconds; a form that kept only milliseconds
    // would return 123,000,000 and drop 456,789.
    top.modifiedAt = FileTime(1'700'000'000, 123'456'789);
    return ScanSnapshot(QUuid::createUuid(), ScanScope("/a", QStringLiteral("Disk \u00e9\u4e2d"), QStringLiteral("vol")),
        QDateTime::fromMSecsSinceEpoch(978'307'200'500, Qt::UTC), QDateTime::fromMSecsSinceEpoch(1'800'000'000'001, Qt::UTC),
        { root, bare, big, sub, latin1, wide, stray, renamed, top },
        { { "/a/locked", "Permission denied" }, { StoragePath::fromBytes("/a/\xFE"), "x" } });
}

} // namespace

TEST(SnapshotPayloadTest, RoundTripKeepsEveryFieldAndTheExactBytesOfNames)
{
    // The snapshot is built once and kept, because its random ids make a second call give a
    // different one.
    const ScanSnapshot snapshot = variedSnapshot();
    const QByteArray payload = SnapshotPayload::encode(snapshot);
    ASSERT_TRUE(SnapshotPayload::isCompact(payload));
    EXPECT_FALSE(SnapshotPayload::isCompact(SnapshotJson::encode(snapshot)));
    // Guards the reason for having this form: it must take less than half the space of the JSON
    // for the same snapshot.
    EXPECT_LT(payload.size(), SnapshotJson::encode(snapshot).size() / 2);

    const auto decoded = SnapshotPayload::decode(payload);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->id(), snapshot.id());
    EXPECT_EQ(decoded->scope(), snapshot.scope());
    EXPECT_EQ(decoded->startedAt(), snapshot.startedAt());
    EXPECT_EQ(decoded->completedAt(), snapshot.completedAt());
    EXPECT_EQ(decoded->records(), snapshot.records());
    EXPECT_EQ(decoded->issues(), snapshot.issues());
    // Equality with the source would also hold if both sides had lost the stray bytes in the same
    // way, so this compares with the literal bytes. Index 6 is the record called stray in
    // variedSnapshot().
    EXPECT_EQ(StoragePath::toBytes(decoded->records()[6].path), QByteArray("/a/caf\xC3\xFF"));
    EXPECT_EQ(decoded->record("/a/file")->name, "shown name");
    // The two children are the records at index 2 and 5. They are not neighbours in the list, as
    // records from /a lie between them.
    EXPECT_EQ(decoded->children(QStringLiteral("/a/sub")).size(), 2);
    // Copies of one folder's path share their text instead of holding one each.
    EXPECT_EQ(decoded->records()[2].parentPath->constData(), decoded->records()[5].parentPath->constData());
}

TEST(SnapshotPayloadTest, DamagedPayloadsAreRejectedWithAReason)
{
    const QByteArray payload = SnapshotPayload::encode(variedSnapshot());
    // Cut anywhere: never a crash, never a snapshot.
    for (qsizetype size = 0; size < payload.size(); ++size) {
        // Takes each length from 0 up to one byte short of the whole, so the empty payload and a
        // cut inside the checksum are covered too.
        const auto cut = SnapshotPayload::decode(QByteArrayView(payload).first(size));
        ASSERT_FALSE(cut) << size;
        EXPECT_FALSE(cut.error().isEmpty());
    }
    // A single byte too many is refused as well: the payload must end exactly where its content
    // does.
    EXPECT_FALSE(SnapshotPayload::decode(payload + 'x'));

    // A record count far beyond what the bytes could hold reserves nothing.
    const ScanSnapshot empty(QUuid::createUuid(), ScanScope("/a", QStringLiteral("a"), QStringLiteral("v")),
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), {}, {});
    // With no records, the 8-byte record count is the last thing before the 4-byte checksum, hence
    // the offset of 12 from the end. The value written is 2^63 - 1, which stays positive even when
    // read as a signed number.
    QByteArray huge = SnapshotPayload::encode(empty);
    qToLittleEndian(std::numeric_limits<quint64>::max() / 2, huge.data() + huge.size() - 12);
    reseal(huge);
    EXPECT_FALSE(SnapshotPayload::decode(huge));

    // A record whose folder is not the folder of its path, and one of an unknown kind.
    FileRecord root = makeRecord("/a", FileKind::directory, 1);
    root.parentPath.reset();
    FileRecord astray = makeRecord("/a/b", FileKind::file, 1);
    // The path still says /a while the parent says /elsewhere. encode() writes both as given, so
    // it falls to decode() to notice, and its message has to name the folder.
    astray.parentPath = QStringLiteral("/elsewhere");
    const auto mismatched = SnapshotPayload::decode(SnapshotPayload::encode(
        ScanSnapshot(QUuid::createUuid(), ScanScope("/a"), {}, {}, { root, astray }, {})));
    ASSERT_FALSE(mismatched);
    EXPECT_TRUE(mismatched.error().contains("/elsewhere"));
    // Uses the scope and dates of the empty snapshot so that everything in front of the first
    // record has the same length in both payloads.
    QByteArray unknownKind = SnapshotPayload::encode(ScanSnapshot(QUuid::createUuid(), empty.scope(),
        empty.startedAt(), empty.completedAt(), { root }, {}));
    // Where the empty payload has its checksum, this one has its first record. The kind is the
    // second byte of a record, so adding 1 reaches it.
    const qsizetype firstRecord = SnapshotPayload::encode(empty).size() - 4;
    unknownKind[firstRecord + 1] = 9;
    // Without a new checksum the payload would be refused for that instead, and the check of the
    // message for the word "kind" would fail.
    reseal(unknownKind);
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
    // Makes 1 + 7 * 15,001 = 105,008 records. The record of folder f2 is at index 30,003 and its
    // files run from 30,004 to 45,003, so they lie on both sides of record 32,768, where the
    // second run starts.
    for (int folder = 0; folder < 7; ++folder) {
        const QString folderPath = QStringLiteral("/r/f%1").arg(folder);
        records.append(makeRecord(folderPath, FileKind::directory, 4096));
        // Each thousandth name, starting with 0, has a character outside Latin-1, so such names
        // are spread over the whole list. The size equals the number of the file, so records that
        // changed places within a folder would show.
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
    // Looks for 32,768 written as an 8-byte little-endian number, the start of the second run's
    // entry. The length is passed explicitly because the pattern contains zero bytes, which would
    // otherwise end the string early.
    const qsizetype table = payload.indexOf(QByteArray::fromRawData("\x00\x80\x00\x00\x00\x00\x00\x00", 8));
    ASSERT_GT(table, 0); // the second run starts at record 32768
    // An entry is two 8-byte numbers. This adds one to the second and leaves the record number in
    // front of it alone, so the run no longer begins where its entry says.
    qToLittleEndian(qFromLittleEndian<quint64>(shifted.constData() + table + 8) + 1, shifted.data() + table + 8);
    reseal(shifted);
    EXPECT_FALSE(SnapshotPayload::decode(shifted));
    QByteArray backwards = payload;
    // Sets the first number of the entry to 0, so the second run claims to start at the same
    // record as the first. Starts have to rise from run to run.
    qToLittleEndian(quint64(0), backwards.data() + table);
    reseal(backwards);
    const auto outOfOrder = SnapshotPayload::decode(backwards);
    ASSERT_FALSE(outOfOrder);
    EXPECT_TRUE(outOfOrder.error().contains("order"));
}

namespace {

// The snapshot that the payloads stored by earlier versions below hold.
ScanSnapshot storedEarlier()
{
    QList<FileRecord> records;
    // Replaces what makeRecord() draws at random or takes from a hash with fixed values, since the
    // records must equal bytes stored long before the test runs. The pointer returned is good only
    // until the next append, which may move the list, so callers use it at once.
    const auto add = [&](const QString& path, FileKind kind, qint64 allocated, int number) {
        FileRecord r = makeRecord(path, kind, allocated);
        // Pads the number to twelve decimal digits: 1 becomes 000000000001, the length of the last
        // group of a UUID.
        r.id = QUuid(QStringLiteral("{6f1c0b2a-0000-4000-8000-%1}").arg(number, 12, 10, QLatin1Char('0')));
        r.identity = FileIdentity { 2049, quint64(1000 + number) };
        r.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123 + number, Qt::UTC);
        records.append(r);
        return &records.last();
    };
    add("/a", FileKind::directory, 4096, 1)->parentPath.reset();
    // The sum over the tree: four records of 4096 bytes, the root included, and old.JPG with 0.
    records.last().aggregateAllocatedBytes = 16384;
    add(QString::fromUtf8("/a/r\xC3\xA9sum\xC3\xA9.txt"), FileKind::file, 4096, 2);
    add(QString::fromUtf8("/a/\xE6\x97\xA5\xE8\xAA\x9E.md"), FileKind::file, 4096, 3)->modifiedAt.reset();
    add("/a/sub", FileKind::directory, 4096, 4);
    add("/a/sub/old.JPG", FileKind::file, 0, 5)->modifiedAt = QDateTime::fromMSecsSinceEpoch(-12'345'678, Qt::UTC);
    return ScanSnapshot(QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}")), ScanScope("/a", QStringLiteral("a"), QStringLiteral("vol")),
        QDateTime::fromMSecsSinceEpoch(1'700'000'100'000, Qt::UTC), QDateTime::fromMSecsSinceEpoch(1'700'000'200'500, Qt::UTC),
        records, { { "/a/locked", "Permission denied" } });
}

} // namespace

// Payloads that earlier versions stored: records in runs with dates in milliseconds and no
// checksum, and before that one run without a table of runs.
TEST(SnapshotPayloadTest, PayloadsStoredByEarlierVersionsStillLoad)
{
    // Kept as literal bytes because encode() now writes a checksum and cannot make this form any
    // more. These bytes and storedEarlier() describe the same snapshot and can only change
    // together.
    const QByteArray runs = QByteArray::fromBase64(
        "VlNOQVBCMgoKGyw9Tl9Ka4x9jp+gscLTAgAAgC9hAQAAgGEDAACAdm9soO7mz4sBAAA0d+jPiwEAAAEAAAAAAAAACQAAgC9hL2xvY2tlZBEAAIBQ"
        "ZXJtaXNzaW9uIGRlbmllZAAAAAAAAAAABQAAAAAAAABFAQBvHAsqAABAAIAAAAAAAAABAQgAAAAAAADpAwAAAAAAAAAQAAAAAAAAABAAAAAAAAAAQAAA"
        "AAAAAHxo5c+LAQAA/////wAAAIABAACAYQIAAIAvYQcAAG8cCyoAAEAAgAAAAAAAAAIBCAAAAAAAAOoDAAAAAAAAABAAAAAAAAAAEAAAAAAAAAAQAAAA"
        "AAAAfWjlz4sBAAD/////AwAAgHR4dP////8CAACAL2EKAACAculzdW3pLnR4dAMAAG8cCyoAAEAAgAAAAAAAAAMBCAAAAAAAAOsDAAAAAAAAABAAAAAA"
        "AAAAEAAAAAAAAAAQAAAAAAAA/////wIAAIBtZAAAAAAFAAAA5WWeii4AbQBkAAcBAG8cCyoAAEAAgAAAAAAAAAQBCAAAAAAAAOwDAAAAAAAAABAAAAAA"
        "AAAAEAAAAAAAAAAQAAAAAAAAf2jlz4sBAAAAAAAAAAAAAAMAAIBzdWIHAABvHAsqAABAAIAAAAAAAAAFAQgAAAAAAADtAwAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAALKeQ////////////wMAAIBqcGf/////BgAAgC9hL3N1YgcAAIBvbGQuSlBH");
    // The table of later runs (a count of 0) comes just before the record count, 5.
    constexpr qsizetype table = 100;
    // Confirms the offset before the payload is edited there. The eight bytes at 100 hold the zero
    // count of later runs, and the eight at 108 the record count.
    ASSERT_EQ(qFromLittleEndian<quint64>(runs.constData() + table), 0u);
    ASSERT_EQ(qFromLittleEndian<quint64>(runs.constData() + table + 8), 5u);
    QByteArray oneRun = runs;
    // With no later runs the table consists of its count alone, so taking out eight bytes removes
    // it whole and the record count moves up to offset 100. The character at index 6 must then
    // change as well, as it tells decode() which form follows.
    oneRun.remove(table, 8);
    oneRun[6] = '1';

    const ScanSnapshot expected = storedEarlier();
    // Both forms hold the same records, so one expected snapshot serves for the two.
    for (const QByteArray& payload : { runs, oneRun }) {
        ASSERT_TRUE(SnapshotPayload::isCompact(payload));
        const auto decoded = SnapshotPayload::decode(payload);
        ASSERT_TRUE(decoded) << decoded.error().toStdString();
        EXPECT_EQ(decoded->id(), expected.id());
        EXPECT_EQ(decoded->scope(), expected.scope());
        EXPECT_EQ(decoded->startedAt(), expected.startedAt());
        EXPECT_EQ(decoded->completedAt(), expected.completedAt());
        EXPECT_EQ(decoded->records(), expected.records());
        EXPECT_EQ(decoded->issues(), expected.issues());
    }
}

TEST(SnapshotPayloadTest, EverySingleFlippedBitIsRefused)
{
    const QByteArray payload = SnapshotPayload::encode(variedSnapshot());
    // The untouched payload must load first; otherwise the refusals below could have another cause
    // than the flipped bit.
    ASSERT_TRUE(SnapshotPayload::decode(payload));
    qsizetype loaded = 0;
    for (qsizetype bit = 0; bit < payload.size() * 8; ++bit) {
        QByteArray flipped = payload;
        // Bit 13, for example, is bit 5 of byte 1, so the mask is 0x20. The flips also reach the
        // header and the checksum itself.
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        const auto decoded = SnapshotPayload::decode(flipped);
        if (decoded) {
            ++loaded;
            ADD_FAILURE() << "bit " << bit << " flipped still loads";
        } else {
            EXPECT_FALSE(decoded.error().isEmpty());
        }
        // Ends the loop at the sixth payload that loads, so that a broken check does not print a
        // failure for each bit.
        if (loaded > 5)
            break;
    }
    // The loop accepts any reason for a refusal; here one flip in the middle has to be reported as
    // a checksum mismatch.
    QByteArray damaged = payload;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
    const auto refused = SnapshotPayload::decode(damaged);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains("checksum")) << refused.error().toStdString();
}

// Sizes that are negative and dates beyond any calendar are refused, so that nothing later
// computes with them: removing an item subtracts sizes, searching compares dates.
TEST(SnapshotPayloadTest, NegativeSizesAndDatesOutOfRangeAreRefused)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // Each case spoils one value and names a word that the error must contain. The values sit at
    // or far beyond an edge: one second past FileTime::secondsLimit, the smallest 64-bit number,
    // and 1,000,000,000 nanoseconds, where 999,999,999 is the last that fits in a second. The
    // start date of the last case is roughly 146 million years after 1970.
    const struct {
        const char* what;
        std::function<void(FileRecord&)> change;
        QDateTime startedAt;
        const char* reason;
    } cases[] = {
        { "negative logical size", [](FileRecord& r) { r.logicalBytes = -1; }, now, "negative" },
        { "negative allocation", [](FileRecord& r) { r.allocatedBytes = -4096; }, now, "negative" },
        { "negative aggregate", [](FileRecord& r) { r.aggregateAllocatedBytes = std::numeric_limits<qint64>::min(); }, now,
            "negative" },
        { "modified beyond any calendar", [](FileRecord& r) { r.modifiedAt = FileTime(FileTime::secondsLimit + 1, 0); }, now,
            "range" },
        { "modified before any calendar", [](FileRecord& r) { r.modifiedAt = FileTime(std::numeric_limits<qint64>::min(), 0); },
            now, "range" },
        { "nanoseconds beyond a second", [](FileRecord& r) { r.modifiedAt = FileTime(0, 1'000'000'000); }, now, "range" },
        { "scan started beyond any calendar", [](FileRecord&) {}, QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2, Qt::UTC),
            "range" },
    };
    for (const auto& c : cases) {
        FileRecord root = makeRecord("/a", FileKind::directory, 4096);
        root.parentPath.reset();
        FileRecord file = makeRecord("/a/f", FileKind::file, 4096);
        // Only the file is changed and the root stays valid, so a refusal can come from nothing
        // but the value under test. The payload is sealed by encode() itself, so the checksum is
        // right and no reseal() is needed.
        c.change(file);
        const QByteArray payload
            = SnapshotPayload::encode(ScanSnapshot(QUuid::createUuid(), ScanScope("/a"), c.startedAt, now, { root, file }, {}));
        const auto decoded = SnapshotPayload::decode(payload);
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_TRUE(decoded.error().contains(c.reason)) << c.what << ": " << decoded.error().toStdString();
    }
}
