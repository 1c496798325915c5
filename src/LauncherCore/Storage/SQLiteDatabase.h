#pragma once

#include "LauncherCore/Storage/SQLiteError.h"
#include "LauncherCore/Storage/SQLiteValue.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The current row of a query, read by zero-based column index.
class SQLiteRow {
public:
    explicit SQLiteRow(sqlite3_stmt* statement) : m_statement(statement) {}

    std::int64_t integer(int column) const;
    double real(int column) const;
    // No value for a NULL column.
    std::optional<QString> text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* m_statement;
};

// A thin wrapper over one SQLite connection in WAL mode. Every failure carries the engine's message.
class SQLiteDatabase {
public:
    // Whether the engine locks the connection around every call. A connection that its owner only
    // ever uses under a lock of its own can skip that: a search reads every column of every row.
    enum class Locking { engine, caller };
    static std::expected<std::unique_ptr<SQLiteDatabase>, SQLiteError> open(const QString& path,
                                                                           Locking locking = Locking::engine);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // One or more statements, no rows read.
    std::expected<void, SQLiteError> execute(const QString& sql);
    // One statement stepped to completion.
    std::expected<void, SQLiteError> run(const QString& sql, const QList<SQLiteValue>& values = {});

    // Rows in order; a failure while stepping is an error, never a shorter list.
    template <class T>
    std::expected<QList<T>, SQLiteError> query(const QString& sql, const QList<SQLiteValue>& values,
                                               const std::function<T(const SQLiteRow&)>& map)
    {
        QList<T> results;
        auto stepped = forEachRow(sql, values, [&](const SQLiteRow& row) { results.append(map(row)); });
        if (!stepped)
            return std::unexpected(stepped.error());
        return results;
    }

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; a failure of `body` rolls back.
    std::expected<void, SQLiteError> transaction(const std::function<std::expected<void, SQLiteError>()>& body);
    // The bytes of one TEXT or BLOB value (TEXT as the engine keeps it, in UTF-8), read straight
    // into the memory `place` returns for the value's size, so a huge value is never copied whole
    // inside the engine. False when the row does not exist; an error when `place` returns null.
    // Not inside a transaction of this connection's own.
    std::expected<bool, SQLiteError> readValue(const char* table, const char* column, std::int64_t row,
                                               const std::function<char*(qsizetype)>& place);
    std::int64_t lastInsertRowId() const;
    // Pages read from the file rather than from this connection's cache, so far.
    std::int64_t cacheMisses() const;
    int changes() const;

private:
    explicit SQLiteDatabase(sqlite3* handle) : m_handle(handle) {}

    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    std::expected<Statement, SQLiteError> prepare(const QString& sql, const QList<SQLiteValue>& values);
    std::expected<void, SQLiteError> forEachRow(const QString& sql, const QList<SQLiteValue>& values,
                                                const std::function<void(const SQLiteRow&)>& visit);
    SQLiteError lastError() const;

    sqlite3* m_handle = nullptr;
};
