/*
 * Exercises the SQLite store that holds one scan snapshot, using real database files in a
 * temporary folder. Tests write through the store and read back through it, while a second raw
 * SQLite connection plants triggers, foreign tables, older payloads or damage that the store must
 * cope with. The recurring rule is that a refused write leaves the earlier snapshot loadable, and
 * that an unreadable one is reported as an error until it is replaced.
 */
#include "VantrelCore/Storage/SQLiteSnapshotStore.h"
#include "VantrelCore/Storage/SnapshotJson.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Makes a root folder /data with the given number of files below it. File i takes 4096 * (i + 1)
// bytes and the root's aggregate is their sum, so three files give 4096 + 8192 + 12288 = 24576.
ScanSnapshot snapshotWith(int files, qint64 completedMsecs = 1'750'000'000'000)
{
    QList<FileRecord> records;
    FileRecord root;
    root.id = QUuid::createUuid();
    root.path = QStringLiteral("/data");
    root.name = QStringLiteral("data");
    root.kind = FileKind::directory;
    records.append(root);
    for (int i = 0; i < files; ++i) {
        FileRecord r;
        r.id = QUuid::createUuid();
        r.identity = FileIdentity { 7, quint64(i) };
        r.path = QStringLiteral("/data/file%1.txt").arg(i);
        r.parentPath = root.path;
        r.name = StoragePath::lastComponent(r.path);
        // The product is computed as int before it is widened. The largest count used here,
        // 70,000, reaches 286,720,000, well inside that range.
        r.allocatedBytes = r.aggregateAllocatedBytes = 4096 * (i + 1);
        r.fileExtension = QStringLiteral("txt");
        // The root is the first record and must stay there, since its aggregate is built up
        // through index 0.
        records[0].aggregateAllocatedBytes += r.allocatedBytes;
        records.append(r);
    }
    const QDateTime completed = QDateTime::fromMSecsSinceEpoch(completedMsecs, Qt::UTC);
    return ScanSnapshot(QUuid::createUuid(), ScanScope("/data"), completed.addSecs(-5), completed, records, {});
}

// Runs SQL on the file through a second connection, as another program would.
void executeOutside(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on and is
    // marked as failed.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // On success the message pointer stays null, which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty folder,
// which is removed with the fixture.
class SQLiteSnapshotStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Neither "private" nor "scans" exists beforehand, so opening the store has to create both.
    QString file() const { return dir.path() + QStringLiteral("/private/scans/index.sqlite"); }
    // Records a failure with the store's message and returns null if opening fails.
    std::unique_ptr<SQLiteSnapshotStore> open()
    {
        auto store = SQLiteSnapshotStore::open(file());
        EXPECT_TRUE(store) << (store ? "" : store.error().message.toStdString());
        return store ? std::move(*store) : nullptr;
    }
    // Returns nullopt both for an empty store and for a failed load, but the failed load also
    // fails the test. Tests that expect a load error therefore call loadLatest() themselves.
    std::optional<ScanSnapshot> loaded(SQLiteSnapshotStore& store)
    {
        auto result = store.loadLatest();
        EXPECT_TRUE(result) << (result ? "" : result.error().message.toStdString());
        return result ? *result : std::nullopt;
    }
};

} // namespace

TEST_F(SQLiteSnapshotStoreTest, KeepsOnlyTheLatestSnapshotInAPrivateFile)
{
    auto store = open();
    ASSERT_TRUE(store);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &status), 0);
    // The mask drops the file type bits and keeps the permissions: the owner alone may read and
    // write the file, or enter the folder.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/private").constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A store that holds nothing yet loads successfully and yields no snapshot; that is not an
    // error.
    EXPECT_FALSE(loaded(*store));
    const ScanSnapshot first = snapshotWith(3);
    ASSERT_TRUE(store->replace(first));
    std::optional<ScanSnapshot> back = loaded(*store);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, first);
    // Snapshots compare equal by id alone, so the records, lookups and children are checked
    // separately.
    EXPECT_EQ(back->records(), first.records());
    EXPECT_EQ(back->record("/data/file1.txt"), first.record("/data/file1.txt"));
    EXPECT_EQ(back->children(QStringLiteral("/data")), first.children(QStringLiteral("/data")));

    // The latest snapshot is the one stored last, not the one completed last: this one finished
    // earlier and must still take the place of the first.
    const ScanSnapshot second = snapshotWith(1, 1'600'000'000'000); // older completion time
    ASSERT_TRUE(store->replace(second));
    EXPECT_EQ(loaded(*store)->id(), second.id());
    // Closes the store first, so the next load has to come from the file.
    store.reset();

    store = open();
    EXPECT_EQ(loaded(*store)->id(), second.id());
    ASSERT_TRUE(store->clear());
    EXPECT_FALSE(loaded(*store));
}

TEST_F(SQLiteSnapshotStoreTest, FailedInsertKeepsTheEarlierSnapshot)
{
    auto store = open();
    const ScanSnapshot kept = snapshotWith(2);
    ASSERT_TRUE(store->replace(kept));
    // The trigger makes the INSERT fail inside SQLite with a known text. The store must pass that
    // text on and keep the old row, whatever it had already done in the same replacement.
    executeOutside(file(), "CREATE TRIGGER refuse BEFORE INSERT ON snapshots BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    const auto failed = store->replace(snapshotWith(5));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, VantrelError::Kind::unavailable);
    EXPECT_EQ(failed.error().message, "disk full");
    EXPECT_EQ(loaded(*store)->id(), kept.id());
}

TEST_F(SQLiteSnapshotStoreTest, TooLargeSnapshotIsRefusedAndTheEarlierOneKept)
{
    auto store = open();
    const ScanSnapshot kept = snapshotWith(2);
    ASSERT_TRUE(store->replace(kept));
    // The limit is lowered after the first snapshot is stored. It must turn away the 200 files,
    // yet the earlier snapshot still loads.
    store->setPayloadLimit(4096);
    const auto failed = store->replace(snapshotWith(200));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, SQLiteSnapshotStore::tooLargeMessage());
    EXPECT_EQ(loaded(*store)->id(), kept.id());
}

TEST_F(SQLiteSnapshotStoreTest, ForeignSearchTableGoesAndBadPayloadFailsUntilReplaced)
{
    auto store = open();
    // Adds a table the store does not use and a row whose payload is not a snapshot.
    executeOutside(file(), "CREATE TABLE node_search (x); INSERT INTO snapshots VALUES ('X', 9e9, x'7B7D');");
    const auto bad = store->loadLatest();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, VantrelError::Kind::unavailable);
    // A second load fails as well, so a failed load must not quietly drop the bad row and make the
    // store look empty.
    EXPECT_FALSE(store->loadLatest());

    // One successful replacement must get rid of both the bad row and the foreign table.
    ASSERT_TRUE(store->replace(snapshotWith(1)));
    EXPECT_TRUE(loaded(*store));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'node_search';", -1, &statement, nullptr);
    // count(*) yields a row even when nothing matches, so the check is on its value.
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(SQLiteSnapshotStoreTest, SnapshotStoredAsJsonByAnEarlierVersionStillLoads)
{
    auto store = open();
    const ScanSnapshot earlier = snapshotWith(3);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    // Writes the row by hand, with plain JSON as payload, because replace() would use the store's
    // present format.
    sqlite3_prepare_v2(db, "INSERT INTO snapshots VALUES ('X', 1.0, ?);", -1, &insert, nullptr);
    const QByteArray json = SnapshotJson::encode(earlier);
    // Parameters are numbered from 1, and SQLITE_TRANSIENT makes SQLite take its own copy of the
    // bytes.
    sqlite3_bind_blob(insert, 1, json.constData(), int(json.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);

    const std::optional<ScanSnapshot> back = loaded(*store);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), earlier.id());
    EXPECT_EQ(back->records(), earlier.records());
}

TEST_F(SQLiteSnapshotStoreTest, UnopenableFilesAreReported)
{
    // A file where a folder should be, and a database file that is not a database.
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(SQLiteSnapshotStore::open(dir.path() + "/blocker/index.sqlite"));

    QFile garbage(dir.path() + "/garbage.sqlite");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The content must not be empty, because SQLite takes an empty file for a new database.
    // sqlite3_open also does not read the file at once, so the store has to touch it to notice.
    garbage.write(QByteArray(8192, 'g'));
    garbage.close();
    const auto notDatabase = SQLiteSnapshotStore::open(garbage.fileName());
    ASSERT_FALSE(notDatabase);
    EXPECT_EQ(notDatabase.error().kind, VantrelError::Kind::unavailable);
    EXPECT_FALSE(notDatabase.error().message.isEmpty());
}

// A large snapshot is written into its row piece by piece and read back in runs on several
// threads; a row cut short afterwards is refused rather than read past its end.
TEST_F(SQLiteSnapshotStoreTest, LargeSnapshotGoesInAndOutPieceByPiece)
{
    auto store = open();
    // The sizes add up to 4096 * 2,450,035,000 = 10,035,343,360,000 bytes, so the total check
    // below also needs 64 bits.
    const ScanSnapshot large = snapshotWith(70'000);
    ASSERT_TRUE(store->replace(large));
    const std::optional<ScanSnapshot> back = loaded(*store);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), large.id());
    EXPECT_EQ(back->records(), large.records());
    EXPECT_EQ(back->totalAllocatedBytes(), large.totalAllocatedBytes());

    // Cuts the last 100 bytes off the stored payload while the row itself stays valid for SQLite.
    executeOutside(file(), "UPDATE snapshots SET payload = substr(payload, 1, length(payload) - 100);");
    const auto cut = store->loadLatest();
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, VantrelError::Kind::unavailable);
    // A damaged row must not stand in the way of storing a new snapshot.
    ASSERT_TRUE(store->replace(large));
    EXPECT_EQ(loaded(*store)->records().size(), large.records().size());
}
