#pragma once

#include "LauncherCore/Storage/SQLiteError.h"

#include <expected>

class SQLiteDatabase;

// The clipboard history's tables and indexes, and the upgrades of a file written by an earlier version.
namespace ClipboardSchema {

inline constexpr int version = 5;

// The file's user_version: 0 for a new file.
std::expected<int, SQLiteError> storedVersion(SQLiteDatabase& database);
// Creates what is missing and upgrades a file of an earlier version `from` in one transaction.
// A file of a newer version must be refused before this is called.
std::expected<void, SQLiteError> bringUpToDate(SQLiteDatabase& database, int from);

} // namespace ClipboardSchema
