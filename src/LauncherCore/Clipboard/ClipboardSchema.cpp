#include "LauncherCore/Clipboard/ClipboardSchema.h"

#include "LauncherCore/Clipboard/ClipboardLayout.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"

namespace ClipboardSchema {
namespace {

const QString schemaScript = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS items (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  kind TEXT NOT NULL,\n"
    "  text TEXT NOT NULL,\n"
    "  image_path TEXT,\n"
    "  source_app TEXT,\n"
    "  source_bundle TEXT,\n"
    "  hash TEXT NOT NULL UNIQUE,\n"
    "  copied_at REAL NOT NULL,\n"
    "  pinned INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS items_copied_at ON items (copied_at DESC);");

// Version 2 adds what keeps search fast on a long history: an index in the listing's own order,
// so a search walks rows newest first and stops at its limit, and a trigram index of each row's
// text (its first searchIndexedCharacters) and source name, which narrows a search for a word
// that few rows hold. Rows whose text is longer than that are listed in items_long and always
// searched in full. The triggers keep both in step with items whoever writes to the file.
const QString searchSchema = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS items_pinned_copied_at ON items (pinned DESC, copied_at DESC);\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS items_search USING fts5(text, source_app, content='', tokenize='trigram');\n"
    "CREATE TABLE IF NOT EXISTS items_long (id INTEGER PRIMARY KEY);\n"
    "CREATE TRIGGER IF NOT EXISTS items_search_insert AFTER INSERT ON items BEGIN\n"
    "  INSERT INTO items_search (rowid, text, source_app) VALUES (NEW.id, substr(NEW.text, 1, %1), NEW.source_app);\n"
    "  INSERT INTO items_long (id) SELECT NEW.id WHERE length(NEW.text) > %1;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS items_search_delete AFTER DELETE ON items BEGIN\n"
    "  INSERT INTO items_search (items_search, rowid, text, source_app)\n"
    "    VALUES ('delete', OLD.id, substr(OLD.text, 1, %1), OLD.source_app);\n"
    "  DELETE FROM items_long WHERE id = OLD.id;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS items_search_update AFTER UPDATE OF text, source_app ON items BEGIN\n"
    "  INSERT INTO items_search (items_search, rowid, text, source_app)\n"
    "    VALUES ('delete', OLD.id, substr(OLD.text, 1, %1), OLD.source_app);\n"
    "  INSERT INTO items_search (rowid, text, source_app) VALUES (NEW.id, substr(NEW.text, 1, %1), NEW.source_app);\n"
    "  DELETE FROM items_long WHERE id = OLD.id;\n"
    "  INSERT INTO items_long (id) SELECT NEW.id WHERE length(NEW.text) > %1;\n"
    "END;\n"
    "INSERT INTO items_search (rowid, text, source_app) SELECT id, substr(text, 1, %1), source_app FROM items;\n"
    "INSERT INTO items_long (id) SELECT id FROM items WHERE length(text) > %1;\n")
    .arg(ClipboardLayout::searchIndexedCharacters);

// Version 3 keeps what a keystroke reads bounded: a row holds at most searchedTextCharacters of
// its text, and a longer text is kept whole in item_texts, read only to paste or show it (the
// engine reads a value whole even to take its start, so a huge text inside the row would be read
// at every keystroke).
const QString wholeTextSchema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS item_texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);\n"
    "INSERT INTO item_texts (id, text) SELECT id, text FROM items WHERE length(text) > %1;\n"
    "UPDATE items SET text = substr(text, 1, %1) WHERE length(text) > %1;\n")
    .arg(ClipboardLayout::searchedTextCharacters);

// Version 4 indexes those whole texts in parts, one part per write on the store's own thread
// (version 3 indexed a text whole inside the write that added it, seconds for a huge copy, and
// took it out of the index inside the delete). item_texts_indexed says how many parts of a text
// are in the index; a whole text whose row is gone stays until its parts are out again.
const QString partIndexSchema = QStringLiteral(
    "DROP TRIGGER IF EXISTS item_texts_insert;\n"
    "DROP TRIGGER IF EXISTS item_texts_delete;\n"
    "DROP TRIGGER IF EXISTS items_whole_text_delete;\n"
    "DROP TABLE IF EXISTS item_texts_search;\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS item_text_parts_search USING fts5(text, content='', tokenize='trigram');\n"
    "CREATE TABLE IF NOT EXISTS item_texts_indexed (id INTEGER PRIMARY KEY, parts INTEGER NOT NULL, "
    "total INTEGER NOT NULL);\n");

// Whether a row's copying time breaks the order of the rows kept in it (checked on both sides,
// as a row can be written anywhere by id).
const QString outOfCopyingOrder = QStringLiteral(
    "(NEW.copied_at < (SELECT copied_at FROM items WHERE moved = 0 AND id < NEW.id ORDER BY id DESC LIMIT 1) "
    "OR NEW.copied_at > (SELECT copied_at FROM items WHERE moved = 0 AND id > NEW.id ORDER BY id LIMIT 1))");

// Version 5 marks the rows whose copying time is out of the order of their ids (a text copied
// again, a row stamped with an earlier time), so the unmarked rows are in copying order: past the
// newest rows, a search reads only the marked rows for those copied out of place, in their own
// listing-order index, instead of walking the whole listing back. An earlier file marks the rows
// newer than some row of a higher id.
const QString copyingOrderSchema = QStringLiteral(
    "ALTER TABLE items ADD COLUMN moved INTEGER NOT NULL DEFAULT 0;\n"
    "UPDATE items SET moved = 1 WHERE id IN (SELECT id FROM (SELECT id, copied_at, min(copied_at) OVER (ORDER BY id "
    "DESC ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING) AS later FROM items) WHERE copied_at > later);\n"
    "CREATE INDEX IF NOT EXISTS items_moved ON items (pinned DESC, copied_at DESC) WHERE moved = 1;\n"
    "CREATE TRIGGER IF NOT EXISTS items_moved_insert AFTER INSERT ON items WHEN %1 BEGIN\n"
    "  UPDATE items SET moved = 1 WHERE id = NEW.id;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS items_moved_update AFTER UPDATE OF copied_at ON items WHEN NEW.moved = 0 AND %1 BEGIN\n"
    "  UPDATE items SET moved = 1 WHERE id = NEW.id;\n"
    "END;\n")
    .arg(outOfCopyingOrder);
} // namespace

std::expected<int, SQLiteError> storedVersion(SQLiteDatabase& database)
{
    auto rows = database.query<int>(QStringLiteral("PRAGMA user_version"), {},
                                    [](const SQLiteRow& row) { return static_cast<int>(row.integer(0)); });
    if (!rows)
        return std::unexpected(rows.error());
    return rows->value(0, 0);
}

std::expected<void, SQLiteError> bringUpToDate(SQLiteDatabase& database, int from)
{
    if (auto schema = database.execute(schemaScript); !schema)
        return schema;
    if (from >= version)
        return {};
    return database.transaction([&]() -> std::expected<void, SQLiteError> {
        if (from < 2) {
            if (auto search = database.execute(searchSchema); !search)
                return search;
        }
        if (from < 3) {
            if (auto wholeTexts = database.execute(wholeTextSchema); !wholeTexts)
                return wholeTexts;
        }
        if (auto parts = database.execute(partIndexSchema); !parts)
            return parts;
        if (from < 5) {
            if (auto order = database.execute(copyingOrderSchema); !order)
                return order;
        }
        return database.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
    });
}

} // namespace ClipboardSchema
