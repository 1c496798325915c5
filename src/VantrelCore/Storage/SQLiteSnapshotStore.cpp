/*
 * Stores one scan at a time as a single blob row in an SQLite file. open makes the folders and the
 * file, configures the connection and hands it to the store, which owns it until destruction.
 * replace encodes the snapshot first and then swaps the row inside one transaction; loadLatest
 * finds the row, looks at its first bytes and picks the compact or the JSON decoder; clear empties
 * the table. These three hold m_lock for their whole run, because they share one connection, its
 * transaction and its last error message.
 */
#include "VantrelCore/Storage/SQLiteSnapshotStore.h"

#include "VantrelCore/Storage/SnapshotJson.h"
#include "VantrelCore/Storage/SnapshotPayload.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

// Makes the missing folders of `folder`, each private to the user.
std::expected<void, VantrelError> makeFolders(const QByteArray& folder)
{
    struct stat status {};
    if (folder.isEmpty() || ::stat(folder.constData(), &status) == 0) {
        if (!folder.isEmpty() && !S_ISDIR(status.st_mode))
            return std::unexpected(VantrelError::unavailable(QString::fromLocal8Bit(std::strerror(ENOTDIR))));
        return {};
    }
    // Parents come first: for "/a/b/c" with only "/a" present, the call for "/a/b" makes that
    // folder, then this one makes "/a/b/c". The test for a slash above 0 ends the recursion before
    // the root.
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0) {
        if (auto made = makeFolders(folder.first(slash)); !made)
            return made;
    }
    // EEXIST counts as success, since another process may have made the folder after the stat
    // call.
    if (::mkdir(folder.constData(), folderMode) != 0 && errno != EEXIST)
        return std::unexpected(VantrelError::unavailable(QString::fromLocal8Bit(std::strerror(errno))));
    return {};
}

// Owns one prepared statement for a scope. It must be gone before the connection closes, because
// sqlite3_close refuses to close while statements are open.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_result = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite reports OK with a null statement for text that holds no SQL, so both are checked.
    bool prepared() const { return m_result == SQLITE_OK && m_statement; }
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_result = SQLITE_ERROR;
};

} // namespace

std::expected<std::unique_ptr<SQLiteSnapshotStore>, VantrelError> SQLiteSnapshotStore::open(const QString& path)
{
    const QByteArray file = StoragePath::toBytes(StoragePath::standardized(path));
    const qsizetype slash = file.lastIndexOf('/');
    if (auto made = makeFolders(slash > 0 ? file.first(slash) : QByteArray()); !made)
        return std::unexpected(made.error());
    // The file is made private before the engine writes anything into it.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode);
    if (fd < 0)
        return std::unexpected(VantrelError::unavailable(openFailureMessage()));
    ::close(fd);

    sqlite3* db = nullptr;
    // FULLMUTEX makes the engine serialize calls on this connection. m_lock alone is not enough
    // for that: loadLatest holds it on one thread while the decoder's threads read through the
    // same blob handle.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // A failed open can still leave a handle that has to be released; closing null does
        // nothing.
        sqlite3_close(db);
        return std::unexpected(VantrelError::unavailable(openFailureMessage()));
    }
    // A lock held by another connection is waited for up to 5 seconds before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    static const char* const setup[] = {
        // The payload is one large blob: big pages keep its overflow chain short. Only a new
        // file takes the size, before it switches to the write-ahead log.
        "PRAGMA page_size=65536;",
        "PRAGMA journal_mode=WAL;",
        "PRAGMA synchronous=NORMAL;",
        "PRAGMA foreign_keys=ON;",
        "CREATE TABLE IF NOT EXISTS snapshots (id TEXT PRIMARY KEY, completed_at REAL NOT NULL, payload BLOB NOT NULL);",
    };
    // Runs on every open, so each statement has to be harmless on a file that is already set up.
    for (const char* sql : setup) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const char* message = sqlite3_errmsg(db);
            // The message belongs to the connection, so it is copied before the close below.
            const QString text = message && *message ? QString::fromUtf8(message) : QStringLiteral("Unknown SQLite error");
            sqlite3_close(db);
            return std::unexpected(VantrelError::unavailable(text));
        }
    }
    // The constructor is private, which rules out make_unique. From here the store closes the
    // connection.
    return std::unique_ptr<SQLiteSnapshotStore>(new SQLiteSnapshotStore(db));
}

SQLiteSnapshotStore::SQLiteSnapshotStore(sqlite3* database) : m_database(database) { }

SQLiteSnapshotStore::~SQLiteSnapshotStore()
{
    sqlite3_close(m_database);
}

// Describes the latest failed call on the connection, so it has to be called before another engine
// call replaces that message.
VantrelError SQLiteSnapshotStore::engineError() const
{
    const char* message = m_database ? sqlite3_errmsg(m_database) : nullptr;
    return VantrelError::unavailable(message && *message ? QString::fromUtf8(message) : QStringLiteral("Unknown SQLite error"));
}

std::expected<void, VantrelError> SQLiteSnapshotStore::execute(const char* sql)
{
    if (sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(engineError());
    return {};
}

qint64 SQLiteSnapshotStore::payloadLimit() const
{
    // A negative value asks for the current limit without changing it.
    return sqlite3_limit(m_database, SQLITE_LIMIT_LENGTH, -1);
}

void SQLiteSnapshotStore::setPayloadLimit(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    // The lower bound of 1 matters: a negative number would only query the limit and leave it as
    // it was.
    sqlite3_limit(m_database, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(bytes, 1, std::numeric_limits<int>::max())));
}

std::expected<void, VantrelError> SQLiteSnapshotStore::replace(const ScanSnapshot& snapshot)
{
    QMutexLocker locker(&m_lock);
    // Encoding comes before BEGIN, so the database's write lock is not held during that work.
    const SnapshotPayload::Pieces payload = SnapshotPayload::encodeInPieces(snapshot);
    // A payload above the engine's limit would fail inside the transaction; refuse it before.
    if (payload.size() > payloadLimit())
        return std::unexpected(VantrelError::unavailable(tooLargeMessage()));
    // IMMEDIATE takes the write lock at once, so a busy database fails here, before the old row is
    // touched.
    if (auto begun = execute("BEGIN IMMEDIATE;"); !begun)
        return begun;

    // A lambda, so that every early return inside it leads to the one ROLLBACK below. The insert
    // statement is also finalized when it returns, before COMMIT runs.
    const auto write = [&]() -> std::expected<void, VantrelError> {
        // Part of the same transaction as the insert: a rollback brings the earlier snapshot back.
        if (auto deleted = execute("DELETE FROM snapshots;"); !deleted)
            return deleted;
        if (auto dropped = execute("DROP TABLE IF EXISTS node_search;"); !dropped)
            return dropped;
        Statement insert(m_database, "INSERT INTO snapshots (id, completed_at, payload) VALUES (?, ?, ?);");
        if (!insert.prepared())
            return std::unexpected(engineError());
        const QByteArray id = snapshot.id().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        sqlite3_bind_text(insert.get(), 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        // Seconds with the milliseconds as a fraction: 1500 ms is stored as 1.5. loadLatest sorts
        // by this column.
        sqlite3_bind_double(insert.get(), 2, double(snapshot.completedAt().toMSecsSinceEpoch()) / 1000.0);
        // The row is made with room for the payload, which is then written into it piece by
        // piece: the engine never holds a copy of the whole payload in memory.
        if (sqlite3_bind_zeroblob64(insert.get(), 3, sqlite3_uint64(payload.size())) != SQLITE_OK)
            return std::unexpected(engineError());
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return std::unexpected(engineError());
        sqlite3_blob* blob = nullptr;
        // The 1 opens the blob for writing. The row id is that of the insert just stepped, so no
        // other insert may come between.
        if (sqlite3_blob_open(m_database, "main", "snapshots", "payload", sqlite3_last_insert_rowid(m_database), 1, &blob)
            != SQLITE_OK) {
            sqlite3_blob_close(blob);
            return std::unexpected(engineError());
        }
        // Each piece starts where the one before it ended: a head of 10 bytes and a run of 20 put
        // the next piece at 30. An int is wide enough because the total was checked against the
        // engine's limit, itself an int. A blob handle cannot grow the blob, so the pieces must
        // add up to the reserved size.
        int offset = 0;
        const auto put = [&](const QByteArray& piece) {
            const int result = sqlite3_blob_write(blob, piece.constData(), int(piece.size()), offset);
            offset += int(piece.size());
            return result == SQLITE_OK;
        };
        bool written = put(payload.head);
        // After a failed write the remaining runs are skipped, which keeps the engine's message
        // about the write that failed.
        for (const QByteArray& run : payload.runs)
            written = written && put(run);
        written = written && put(payload.tail);
        if (!written) {
            // Taken before the close, which may replace the connection's message.
            const VantrelError error = engineError();
            sqlite3_blob_close(blob);
            return std::unexpected(error);
        }
        // Closing can report an error too; the handle is released either way.
        if (sqlite3_blob_close(blob) != SQLITE_OK)
            return std::unexpected(engineError());
        return {};
    };
    if (auto written = write(); !written) {
        // The error to return is already a value of its own, so the rollback cannot overwrite it.
        sqlite3_exec(m_database, "ROLLBACK;", nullptr, nullptr, nullptr);
        return written;
    }
    if (auto committed = execute("COMMIT;"); !committed) {
        // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN would then
        // be refused.
        sqlite3_exec(m_database, "ROLLBACK;", nullptr, nullptr, nullptr);
        return committed;
    }
    // Moves the log into the main file and cuts it to zero length. The result is ignored because
    // the snapshot is already committed.
    sqlite3_exec(m_database, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    return {};
}

std::expected<std::optional<ScanSnapshot>, VantrelError> SQLiteSnapshotStore::loadLatest()
{
    QMutexLocker locker(&m_lock);
    // The row id is fetched because the blob interface addresses rows by it, not by the text key.
    Statement select(m_database, "SELECT rowid, length(payload) FROM snapshots ORDER BY completed_at DESC LIMIT 1;");
    if (!select.prepared())
        return std::unexpected(engineError());
    // An empty table is a normal state and gives a success without a snapshot, as does a payload
    // of length zero below.
    if (sqlite3_step(select.get()) != SQLITE_ROW || sqlite3_column_type(select.get(), 1) == SQLITE_NULL)
        return std::optional<ScanSnapshot>();
    const qint64 size = sqlite3_column_int64(select.get(), 1);
    if (size <= 0)
        return std::optional<ScanSnapshot>();
    // Read piece by piece while the select keeps the row in view: a large payload is never
    // whole in memory, and its runs of records are read and decoded on several threads.
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(m_database, "main", "snapshots", "payload", sqlite3_column_int64(select.get(), 0), 0, &blob)
        != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return std::unexpected(engineError());
    }
    // Declared after the select, so the blob is closed before the statement is finalized and
    // before the lock is released.
    const auto closeBlob = qScopeGuard([blob] { sqlite3_blob_close(blob); });
    const SnapshotPayload::ReadBytes read = [blob](qint64 offset, char* out, qint64 length) {
        return sqlite3_blob_read(blob, out, int(length), int(offset)) == SQLITE_OK;
    };
    char start[8] = {};
    // A payload shorter than 8 bytes is read only as far as it goes: 3 stored bytes give the
    // format test a view of 3.
    if (!read(0, start, std::min<qint64>(size, sizeof start)))
        return std::unexpected(engineError());
    // Starts as an error because one of the two branches below always replaces it.
    std::expected<ScanSnapshot, QString> decoded = std::unexpected(QString());
    if (SnapshotPayload::isCompact(QByteArrayView(start, std::min<qint64>(size, sizeof start)))) {
        decoded = SnapshotPayload::decode(size, read);
    } else {
        // Files written before the compact form hold JSON.
        QByteArray json(size, Qt::Uninitialized);
        if (!read(0, json.data(), size))
            return std::unexpected(engineError());
        decoded = SnapshotJson::decode(json);
        if (decoded)
            decoded->prepareSearch();
    }
    if (!decoded)
        return std::unexpected(VantrelError::unavailable(
            QStringLiteral("The stored scan could not be read: ") + decoded.error()));
    return std::optional(std::move(*decoded));
}

std::expected<void, VantrelError> SQLiteSnapshotStore::clear()
{
    QMutexLocker locker(&m_lock);
    // The table itself stays, so a later loadLatest finds no row and returns an empty optional.
    if (auto deleted = execute("DELETE FROM snapshots;"); !deleted)
        return deleted;
    if (auto dropped = execute("DROP TABLE IF EXISTS node_search;"); !dropped)
        return dropped;
    return execute("PRAGMA wal_checkpoint(TRUNCATE);");
}

QString SQLiteSnapshotStore::openFailureMessage()
{
    return QStringLiteral("Vantrel could not open its private scan index.");
}

QString SQLiteSnapshotStore::tooLargeMessage()
{
    return QStringLiteral("This scan is too large for Vantrel's private scan index; the previous scan is kept.");
}
