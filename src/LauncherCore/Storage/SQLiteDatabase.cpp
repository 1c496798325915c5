/*
 * Wraps an SQLite connection so that failures come back as values. open configures the engine once
 * per process, opens the file, sets a busy timeout and switches to write-ahead logging. run and
 * forEachRow go through prepare, which compiles a statement, binds the values and returns an owner
 * that finalizes it; SQLiteRow reads that statement's current row. transaction and readValue issue
 * their own BEGIN, which SQLite refuses inside an open transaction, so neither may be nested in
 * the other or in itself.
 */
#include "LauncherCore/Storage/SQLiteDatabase.h"

#include "VantrelCore/WholePages.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace {

// How long a statement may keep retrying against another connection's lock before it fails as
// busy.
constexpr auto busyTimeout = std::chrono::milliseconds(5000);

// A block the engine frees, from this size on, gives its pages back to the system first. A huge
// copy's record is one block of tens of megabytes; unmapped at once, it stalled every other thread
// of the process that touched new memory (a search meanwhile) for up to ten milliseconds on the
// virtual machines measured, and giving the pages back first did not.
constexpr int pagesGivenBackFrom = 4 * 1024 * 1024;
// The engine's own allocator, filled in by configureEngine; freeEngineBlock forwards to it.
sqlite3_mem_methods engineMemory {};

// Replaces the engine's xFree. The pages must be given back before the real free: afterwards the
// memory may already belong to another allocation, whose contents MADV_DONTNEED would discard. A
// block of 4,194,304 bytes is the smallest that takes this path.
void freeEngineBlock(void* block)
{
    const int size = block ? engineMemory.xSize(block) : 0;
    // Only the pages wholly inside the block: the allocator's own bookkeeping lies before it.
    if (size >= pagesGivenBackFrom)
        adviseWholePages(block, static_cast<std::size_t>(size), static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)),
                         MADV_DONTNEED);
    engineMemory.xFree(block);
}

// Before the engine's first use only; later it keeps what it has.
bool configureEngine()
{
    // Unless told otherwise, the engine counts every allocation under one lock for the whole
    // process: a connection growing a buffer of megabytes on one thread (a huge copy being stored
    // or indexed) then held up every statement on every other connection.
    const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    // The original functions are fetched before the wrapper is installed; the other way round,
    // engineMemory.xFree would be freeEngineBlock itself and freeing would recurse without end.
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &engineMemory) != SQLITE_OK || !engineMemory.xFree)
        return false;
    sqlite3_mem_methods wrapped = engineMemory;
    wrapped.xFree = freeEngineBlock;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &wrapped) == SQLITE_OK && uncounted;
}

// The mask keeps the primary result code: SQLITE_IOERR_READ, 266, becomes 10, SQLITE_IOERR. A null
// handle means the engine could not even allocate the connection, hence SQLITE_NOMEM.
SQLiteError engineError(sqlite3* handle)
{
    const char* message = handle ? sqlite3_errmsg(handle) : nullptr;
    return SQLiteError { message ? QString::fromUtf8(message) : QStringLiteral("unknown error"),
                         handle ? sqlite3_errcode(handle) & 0xff : SQLITE_NOMEM };
}

} // namespace

std::int64_t SQLiteRow::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SQLiteRow::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::optional<QString> SQLiteRow::text(int column) const
{
    const auto* bytes = sqlite3_column_text(m_statement, column);
    if (!bytes)
        return std::nullopt;
    // The length is asked for after the text, since fetching the text may convert the value to
    // UTF-8 and change its byte count. Passing it on keeps embedded zero characters.
    const int length = sqlite3_column_bytes(m_statement, column);
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), length);
}

QByteArray SQLiteRow::blob(int column) const
{
    const void* bytes = sqlite3_column_blob(m_statement, column);
    const int length = sqlite3_column_bytes(m_statement, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both end as an
    // empty array; isNull tells them apart.
    return bytes ? QByteArray(static_cast<const char*>(bytes), length) : QByteArray();
}

bool SQLiteRow::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void SQLiteDatabase::StatementDeleter::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

std::expected<std::unique_ptr<SQLiteDatabase>, SQLiteError> SQLiteDatabase::open(const QString& path, Locking locking)
{
    // sqlite3_config works only before the engine is initialized, so this runs ahead of the first
    // open; the static makes it happen once even when threads open databases together.
    [[maybe_unused]] static const bool configured = configureEngine();
    sqlite3* handle = nullptr;
    // With SQLITE_OPEN_NOMUTEX the callers must see to it that no two threads use the connection
    // at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
        | (locking == Locking::engine ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    // Owning the handle at once means a failed open still closes whatever the engine returned.
    std::unique_ptr<SQLiteDatabase> database(new SQLiteDatabase(handle));
    if (result != SQLITE_OK)
        return std::unexpected(engineError(handle));
    // Set before the switch to WAL, which needs locks of its own and may meet another connection
    // to the same file.
    sqlite3_busy_timeout(handle, static_cast<int>(busyTimeout.count()));
    if (auto wal = database->execute(QStringLiteral("PRAGMA journal_mode=WAL")); !wal)
        return std::unexpected(wal.error());
    return database;
}

SQLiteDatabase::~SQLiteDatabase()
{
    // Accepts the null handle of a failed open, and puts off the real close until leftover
    // statements are finalized.
    sqlite3_close_v2(m_handle);
}

SQLiteError SQLiteDatabase::lastError() const
{
    return engineError(m_handle);
}

// Runs every statement in the text, stopping at the first error, and drops any rows. The message
// is allocated by the engine and must go back through sqlite3_free.
std::expected<void, SQLiteError> SQLiteDatabase::execute(const QString& sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (result == SQLITE_OK) {
        sqlite3_free(message);
        return {};
    }
    SQLiteError error { message ? QString::fromUtf8(message) : QStringLiteral("unknown error"), result & 0xff };
    sqlite3_free(message);
    return std::unexpected(error);
}

// Compiles the first statement in the text and binds one value per parameter. Utf8 values are
// bound without a copy, so their bytes must stay alive and unchanged while the returned statement
// is in use; QString values are copied.
std::expected<SQLiteDatabase::Statement, SQLiteError> SQLiteDatabase::prepare(const QString& sql,
                                                                               const QList<SQLiteValue>& values)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, text.constData(), static_cast<int>(text.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(lastError());
    }
    Statement statement(raw);
    // Empty text or a lone comment compiles without error but yields no statement.
    if (!raw)
        return std::unexpected(SQLiteError { QStringLiteral("no SQL statement to run") });
    const int parameters = sqlite3_bind_parameter_count(raw);
    // SQLite reads an unbound parameter as NULL without complaint, so two placeholders with one
    // value are refused here rather than run with a silent NULL.
    if (values.size() != parameters)
        return std::unexpected(SQLiteError { QStringLiteral("statement takes %1 values but %2 were given")
                                                 .arg(parameters)
                                                 .arg(values.size()) });
    for (int index = 0; index < values.size(); ++index) {
        // SQLite counts parameters from 1, so values[0] goes to position 1.
        const int position = index + 1;
        const int result = std::visit(
            [&](const auto& value) -> int {
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    return sqlite3_bind_null(raw, position);
                } else if constexpr (std::is_same_v<V, QString>) {
                    // This buffer dies with the branch, so SQLITE_TRANSIENT makes the engine take
                    // its own copy.
                    const QByteArray utf8 = value.toUtf8();
                    return sqlite3_bind_text64(raw, position, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                               SQLITE_TRANSIENT, SQLITE_UTF8);
                } else if constexpr (std::is_same_v<V, std::int64_t>) {
                    return sqlite3_bind_int64(raw, position, value);
                } else if constexpr (std::is_same_v<V, double>) {
                    return sqlite3_bind_double(raw, position, value);
                } else if constexpr (std::is_same_v<V, SQLiteValue::Utf8>) {
                    // An empty view may have no data at all, which the engine would take for NULL.
                    return sqlite3_bind_text64(raw, position, value.bytes.isEmpty() ? "" : value.bytes.data(),
                                               static_cast<sqlite3_uint64>(value.bytes.size()), SQLITE_STATIC,
                                               SQLITE_UTF8);
                } else {
                    return sqlite3_bind_blob64(raw, position, value.constData(), static_cast<sqlite3_uint64>(value.size()),
                                               SQLITE_TRANSIENT);
                }
            },
            values[index].storage());
        if (result != SQLITE_OK)
            return std::unexpected(lastError());
    }
    return statement;
}

std::expected<void, SQLiteError> SQLiteDatabase::run(const QString& sql, const QList<SQLiteValue>& values)
{
    auto statement = prepare(sql, values);
    if (!statement)
        return std::unexpected(statement.error());
    int result = sqlite3_step(statement->get());
    // Rows are stepped over, because a statement that returns some has finished only at
    // SQLITE_DONE.
    while (result == SQLITE_ROW)
        result = sqlite3_step(statement->get());
    if (result != SQLITE_DONE)
        return std::unexpected(lastError());
    return {};
}

std::expected<void, SQLiteError> SQLiteDatabase::forEachRow(const QString& sql, const QList<SQLiteValue>& values,
                                                            const std::function<void(const SQLiteRow&)>& visit)
{
    auto statement = prepare(sql, values);
    if (!statement)
        return std::unexpected(statement.error());
    // One view serves all rows and reads whichever the statement stands on, so a visitor must copy
    // what it wants to keep beyond its call.
    const SQLiteRow row(statement->get());
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement->get())) == SQLITE_ROW)
        visit(row);
    // An error may come after some rows were already visited; those visits are not undone.
    if (result != SQLITE_DONE)
        return std::unexpected(lastError());
    return {};
}

std::expected<void, SQLiteError> SQLiteDatabase::transaction(
    const std::function<std::expected<void, SQLiteError>()>& body)
{
    // IMMEDIATE takes the write lock up front, so contention shows here, before the body has done
    // any work.
    if (auto begin = execute(QStringLiteral("BEGIN IMMEDIATE")); !begin)
        return begin;
    auto result = body();
    if (!result) {
        // The rollback's own outcome is ignored, so the caller gets the body's error.
        execute(QStringLiteral("ROLLBACK"));
        return result;
    }
    if (auto commit = execute(QStringLiteral("COMMIT")); !commit) {
        // A failed COMMIT, for instance on a busy database, can leave the transaction open, and
        // the next BEGIN would then fail.
        execute(QStringLiteral("ROLLBACK"));
        return commit;
    }
    return {};
}

// Copies one value straight into memory the caller provides: true when it was read, false when the
// row does not exist, otherwise an error. `place` receives the size in bytes and returns a buffer
// at least that large, or null to give up; even for size 0 it must return a non-null pointer to
// succeed.
std::expected<bool, SQLiteError> SQLiteDatabase::readValue(const char* table, const char* column, std::int64_t row,
                                                           const std::function<char*(qsizetype)>& place)
{
    // One read transaction, so a row found missing is missing, not gone between two looks.
    if (auto begin = execute(QStringLiteral("BEGIN")); !begin)
        return std::unexpected(begin.error());
    // Each return after BEGIN goes through here, or the connection would stay inside the read
    // transaction.
    const auto finish = [this](std::expected<bool, SQLiteError> result) {
        (void)execute(QStringLiteral("COMMIT"));
        return result;
    };
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(m_handle, "main", table, column, row, 0, &blob) != SQLITE_OK) {
        // Saved before the look-up below, which replaces the connection's last error.
        const SQLiteError error = lastError();
        sqlite3_blob_close(blob);
        // A failed open does not say whether the row is missing or something else went wrong, so
        // the row is looked for separately. Only a definite "no" becomes false; if this query
        // fails too, the first error is reported.
        auto found = query<bool>(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\" WHERE rowid = ?)")
                                     .arg(QString::fromUtf8(table)),
                                 { SQLiteValue::integer(row) }, [](const SQLiteRow& exists) { return exists.integer(0) != 0; });
        if (found && !found->value(0, true))
            return finish(false);
        return finish(std::unexpected(error));
    }
    const int size = sqlite3_blob_bytes(blob);
    char* destination = place(size);
    if (!destination) {
        sqlite3_blob_close(blob);
        return finish(std::unexpected(SQLiteError { QStringLiteral("no memory for a value of %1 bytes").arg(size),
                                                    SQLITE_NOMEM }));
    }
    const int read = size > 0 ? sqlite3_blob_read(blob, destination, size, 0) : SQLITE_OK;
    const SQLiteError error = read == SQLITE_OK ? SQLiteError {} : lastError();
    sqlite3_blob_close(blob);
    if (read != SQLITE_OK)
        return finish(std::unexpected(error));
    return finish(true);
}

std::int64_t SQLiteDatabase::lastInsertRowId() const
{
    // Belongs to the connection, so a later insert on it, by whichever caller, replaces the value.
    return sqlite3_last_insert_rowid(m_handle);
}

std::int64_t SQLiteDatabase::cacheMisses() const
{
    int current = 0;
    int highest = 0;
    // The last argument leaves the counter running, so the cost of one operation is the difference
    // between two readings.
    sqlite3_db_status(m_handle, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

int SQLiteDatabase::changes() const
{
    // Counts the rows of the latest INSERT, UPDATE or DELETE; other statements leave the number as
    // it was, so a SELECT does not reset it.
    return sqlite3_changes(m_handle);
}
