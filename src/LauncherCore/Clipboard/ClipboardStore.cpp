#include "LauncherCore/Clipboard/ClipboardStore.h"

#include "LauncherCore/Storage/LauncherPaths.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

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
    .arg(ClipboardStore::searchIndexedCharacters);

// Version 3 keeps what a keystroke reads bounded: a row holds at most searchedTextCharacters of
// its text, and a longer text is kept whole in item_texts, read only to paste or show it (the
// engine reads a value whole even to take its start, so a huge text inside the row would be read
// at every keystroke).
const QString wholeTextSchema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS item_texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);\n"
    "INSERT INTO item_texts (id, text) SELECT id, text FROM items WHERE length(text) > %1;\n"
    "UPDATE items SET text = substr(text, 1, %1) WHERE length(text) > %1;\n")
    .arg(ClipboardStore::searchedTextCharacters);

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

// Part `part` of a whole text as the word index holds it. Parts start every indexPartCharacters
// and run indexPartOverlap further; neither end splits a surrogate pair.
QString indexPart(const QString& text, std::int64_t part)
{
    const auto size = text.size();
    qsizetype start = std::min<qsizetype>(part * ClipboardStore::indexPartCharacters, size);
    qsizetype end = std::min<qsizetype>(start + ClipboardStore::indexPartCharacters + ClipboardStore::indexPartOverlap, size);
    if (start < size && text[start].isLowSurrogate())
        ++start;
    if (end < size && text[end].isLowSurrogate())
        ++end;
    return text.mid(start, std::max<qsizetype>(end - start, 0));
}

std::int64_t indexPartCount(const QString& text)
{
    const std::int64_t parts = (text.size() + ClipboardStore::indexPartCharacters - 1) / ClipboardStore::indexPartCharacters;
    return std::clamp<std::int64_t>(parts, 1, std::int64_t(1) << ClipboardStore::indexPartBits);
}

std::int64_t indexPartRow(std::int64_t id, std::int64_t part)
{
    return (id << ClipboardStore::indexPartBits) | part;
}

// The whole text kept for `id`, if there is one.
std::expected<std::optional<QString>, SQLiteError> readWholeText(SQLiteDatabase& database, std::int64_t id)
{
    auto texts = database.query<QString>(QStringLiteral("SELECT text FROM item_texts WHERE id = ?"),
                                         { SQLiteValue::integer(id) },
                                         [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
    if (!texts)
        return std::unexpected(texts.error());
    if (texts->isEmpty())
        return std::optional<QString>();
    return std::optional<QString>(texts->first());
}

// Takes one part of `id`'s whole text out of the word index, which needs the very text that went in.
std::expected<void, SQLiteError> unindexPart(SQLiteDatabase& database, std::int64_t id, const QString& text,
                                             std::int64_t part)
{
    return database.run(QStringLiteral("INSERT INTO item_text_parts_search (item_text_parts_search, rowid, text) "
                                       "VALUES ('delete', ?, ?)"),
                        { SQLiteValue::integer(indexPartRow(id, part)), SQLiteValue::text(indexPart(text, part)) });
}

// Deletes `id`'s whole text and the count of its indexed parts, once none is left in the index.
std::expected<void, SQLiteError> deleteWholeText(SQLiteDatabase& database, std::int64_t id)
{
    if (auto run = database.run(QStringLiteral("DELETE FROM item_texts_indexed WHERE id = ?"), { SQLiteValue::integer(id) });
        !run)
        return run;
    return database.run(QStringLiteral("DELETE FROM item_texts WHERE id = ?"), { SQLiteValue::integer(id) });
}

// One character more than a listing keeps tells whether the text goes on; the engine loads a
// column once per use, so a huge text is read once.
// Columns name their table, as the word index beside it has columns of the same names.
const QString listingColumnList = QStringLiteral("items.id, items.kind, substr(items.text, 1, %1), items.image_path, "
                                                 "items.source_app, items.source_bundle, items.copied_at, items.pinned")
                                      .arg(ClipboardStore::listingTextCharacters + 1);
const QString listingColumns = QStringLiteral("SELECT ") + listingColumnList + QStringLiteral(" FROM items");

// The start of a text: at most `keep` characters (as the engine counts them, whole code points),
// and whether anything was cut.
std::pair<QString, bool> leadingCharacters(QString text, qsizetype keep)
{
    if (text.size() <= keep)
        return { text, false };
    qsizetype units = 0;
    for (qsizetype characters = 0; characters < keep && units < text.size(); ++characters)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    if (units >= text.size())
        return { text, false };
    text.truncate(units);
    return { text, true };
}
const QString listingOrder = QStringLiteral(" ORDER BY pinned DESC, copied_at DESC LIMIT ?");

// The trigram index finds a word of at least three characters, as typed; a word holding LIKE's
// wildcards is left to the scan.
bool indexable(const QString& word)
{
    return word.toUcs4().size() >= 3 && !word.contains(QLatin1Char('%')) && !word.contains(QLatin1Char('_'));
}

QString phrase(const QString& word)
{
    return QLatin1Char('"') + QString(word).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString matchExpression(const QStringList& words)
{
    QStringList phrases;
    for (const QString& word : words) {
        if (indexable(word))
            phrases.append(phrase(word));
    }
    return phrases.join(QStringLiteral(" AND "));
}

double secondsSince1970(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), Qt::UTC);
}

SQLiteValue optionalText(const std::optional<QString>& value)
{
    return value ? SQLiteValue::text(*value) : SQLiteValue::null();
}

std::expected<int, SQLiteError> userVersion(SQLiteDatabase& database)
{
    auto rows = database.query<int>(QStringLiteral("PRAGMA user_version"), {},
                                    [](const SQLiteRow& row) { return static_cast<int>(row.integer(0)); });
    if (!rows)
        return std::unexpected(rows.error());
    return rows->value(0, 0);
}

// Files that are not databases, or whose pages contradict each other.
bool isDamagedFile(const SQLiteError& error)
{
    return error.code == SQLITE_CORRUPT || error.code == SQLITE_NOTADB;
}

// "<file>.broken", or "<file>.broken.2" and on when an earlier damaged file is still there.
QString freeBrokenName(const QString& path)
{
    QString name = path + QStringLiteral(".broken");
    for (int number = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++number)
        name = path + QStringLiteral(".broken.%1").arg(number);
    return name;
}

std::optional<QString> imagePathInFolder(const QString& name)
{
    if (!ClipboardItem::isImageFileName(name))
        return std::nullopt;
    return LauncherPaths::clipboardImages() + QLatin1Char('/') + name;
}

} // namespace

ClipboardStore::ClipboardStore(std::unique_ptr<SQLiteDatabase> database) : m_database(std::move(database)) {}

ClipboardStore::~ClipboardStore()
{
    {
        const std::scoped_lock lock(m_queueMutex);
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    // Copies handed over are still written; an unfinished index goes on at the next start.
    if (m_worker.joinable())
        m_worker.join();
}

std::expected<std::unique_ptr<ClipboardStore>, SQLiteError> ClipboardStore::open(const QString& path)
{
    auto opened = openFile(path);
    if (!opened)
        return std::unexpected(opened.error().error);
    return std::move(*opened);
}

std::expected<ClipboardStore::Opening, SQLiteError> ClipboardStore::openOrSetAside(const QString& path)
{
    auto opened = openFile(path);
    if (opened)
        return Opening { std::move(*opened), std::nullopt };
    if (opened.error().newerSchema)
        return Opening { nullptr, QStringLiteral("The clipboard history was saved by a newer version of Vantrel. It "
                                                 "stays as it is, and no history is kept until that version runs.") };
    if (!isDamagedFile(opened.error().error))
        return std::unexpected(opened.error().error);

    const QString aside = freeBrokenName(path);
    if (!QFile::rename(path, aside))
        return std::unexpected(SQLiteError { QStringLiteral("the clipboard database is damaged (%1) and could not be "
                                                            "moved aside as %2")
                                                 .arg(opened.error().error.message, aside) });
    // The journal belongs to the damaged file: it goes with it, so the pair can still be examined.
    QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    auto fresh = open(path);
    if (!fresh)
        return std::unexpected(fresh.error());
    return Opening { std::move(*fresh),
                     QStringLiteral("The clipboard history could not be read (%1). It was moved aside as \"%2\" and "
                                    "the history starts empty.")
                         .arg(opened.error().error.message, QFileInfo(aside).fileName()) };
}

std::expected<std::unique_ptr<ClipboardStore>, ClipboardStore::OpenFailure> ClipboardStore::openFile(
    const QString& path)
{
    const auto failed = [](const SQLiteError& error) { return std::unexpected(OpenFailure { error }); };
    auto database = SQLiteDatabase::open(path);
    if (!database)
        return failed(database.error());
    // In WAL mode NORMAL still survives any crash of the program; only a power cut may lose the
    // newest copies. FULL would fsync on every copy and make each one cost milliseconds.
    if (auto synchronous = (*database)->execute(QStringLiteral("PRAGMA synchronous=NORMAL")); !synchronous)
        return failed(synchronous.error());
    auto version = userVersion(**database);
    if (!version)
        return failed(version.error());
    // A file from a newer build may hold rows this one would misread, or tables shaped otherwise;
    // it is refused before the schema script could add anything to it.
    if (*version > schemaVersion)
        return std::unexpected(OpenFailure {
            SQLiteError { QStringLiteral("the clipboard database has schema version %1, newer than this version of "
                                         "Vantrel understands (%2)")
                              .arg(*version)
                              .arg(schemaVersion) },
            true });
    if (auto schema = (*database)->execute(schemaScript); !schema)
        return failed(schema.error());
    if (*version < schemaVersion) {
        auto upgraded = (*database)->transaction([&]() -> std::expected<void, SQLiteError> {
            if (*version < 2) {
                if (auto search = (*database)->execute(searchSchema); !search)
                    return search;
            }
            if (*version < 3) {
                if (auto wholeTexts = (*database)->execute(wholeTextSchema); !wholeTexts)
                    return wholeTexts;
            }
            if (auto parts = (*database)->execute(partIndexSchema); !parts)
                return parts;
            return (*database)->execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
        });
        if (!upgraded)
            return failed(upgraded.error());
    }
    // A damaged file can pass the header and fail on its first table page; reading the listing's
    // first row finds that here rather than at the first copy.
    if (auto probe = (*database)->execute(QStringLiteral("SELECT count(*) FROM (SELECT id FROM items LIMIT 1)"));
        !probe)
        return failed(probe.error());
    std::unique_ptr<ClipboardStore> store(new ClipboardStore(std::move(*database)));
    if (auto readers = store->openReaders(path); !readers)
        return failed(readers.error());
    store->m_worker = std::thread([raw = store.get()] { raw->runWorker(); });
    // What an earlier run left to index or to take out of the index.
    store->scheduleIndexing();
    return store;
}

std::expected<void, SQLiteError> ClipboardStore::openReaders(const QString& path)
{
    auto reader = SQLiteDatabase::open(path, SQLiteDatabase::Locking::caller);
    if (!reader)
        return std::unexpected(reader.error());
    // A keystroke's search reads the listing-order index, the word index and the pinned rows, which
    // lie all over a long history's file; a page cache of 8 MiB (the default is 2) keeps them
    // between keystrokes instead of reading them from the file again each time.
    if (auto cache = (*reader)->execute(QStringLiteral("PRAGMA cache_size = -8192; PRAGMA query_only = ON")); !cache)
        return std::unexpected(cache.error());
    auto indexReader = SQLiteDatabase::open(path);
    if (!indexReader)
        return std::unexpected(indexReader.error());
    if (auto readOnly = (*indexReader)->execute(QStringLiteral("PRAGMA query_only = ON")); !readOnly)
        return std::unexpected(readOnly.error());
    // The journal is folded into the file on the store's own thread (scheduleCheckpoint), not by whichever
    // write happens to pass the journal's size limit: that write would wait for it, holding the lock.
    if (auto manual = m_database->execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0")); !manual)
        return std::unexpected(manual.error());
    m_readDatabase = std::move(*reader);
    m_indexReader = std::move(*indexReader);
    return {};
}

void ClipboardStore::post(std::function<void()> task)
{
    {
        const std::scoped_lock lock(m_queueMutex);
        m_tasks.push_back(std::move(task));
    }
    m_queueChanged.notify_all();
}

void ClipboardStore::scheduleIndexing()
{
    {
        const std::scoped_lock lock(m_queueMutex);
        if (m_indexingQueued || m_stopping || !m_worker.joinable())
            return;
        m_indexingQueued = true;
        // One step per task, queued behind whatever came meanwhile, so a copy is never held up by
        // the index of an earlier one.
        m_tasks.push_back([this] {
            {
                const std::scoped_lock lock(m_queueMutex);
                m_indexingQueued = false;
            }
            const bool more = indexStep();
            scheduleCheckpoint();
            if (more)
                scheduleIndexing();
        });
    }
    m_queueChanged.notify_all();
}

void ClipboardStore::scheduleCheckpoint()
{
    {
        const std::scoped_lock lock(m_queueMutex);
        if (m_checkpointQueued || !m_worker.joinable())
            return;
        m_checkpointQueued = true;
        m_tasks.push_back([this] {
            {
                const std::scoped_lock lock(m_queueMutex);
                m_checkpointQueued = false;
            }
            // Runs beside writes and searches, copying what no reader still needs.
            const std::scoped_lock checkpointing(m_checkpointMutex);
            (void)m_indexReader->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        });
    }
    m_queueChanged.notify_all();
}

void ClipboardStore::runWorker()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_busy = true;
        }
        task();
        {
            const std::scoped_lock lock(m_queueMutex);
            m_busy = false;
        }
        m_queueChanged.notify_all();
    }
}

void ClipboardStore::waitUntilIdle()
{
    std::unique_lock lock(m_queueMutex);
    m_queueChanged.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

void ClipboardStore::waitForWrites()
{
    std::unique_lock lock(m_queueMutex);
    m_queueChanged.wait(lock, [this] { return m_pendingWrites == 0; });
}

void ClipboardStore::addInBackground(ClipboardItem::Kind kind, const QString& text,
                                     const std::optional<QByteArray>& imageData, const std::optional<QString>& sourceApp,
                                     const std::optional<QString>& sourceBundleID, const QDateTime& at,
                                     QObject* context, std::function<void(const AddResult&)> done)
{
    {
        const std::scoped_lock lock(m_queueMutex);
        ++m_pendingWrites;
    }
    // The guard is made here, on the caller's thread, while `context` surely lives.
    post([=, this, guard = QPointer<QObject>(context), done = std::move(done)] {
        AddResult result = add(kind, text, imageData, sourceApp, sourceBundleID, at);
        {
            const std::scoped_lock lock(m_queueMutex);
            --m_pendingWrites;
        }
        m_queueChanged.notify_all();
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [guard, done, result = std::move(result)] {
                if (guard)
                    done(result);
            }, Qt::QueuedConnection);
    });
}

bool ClipboardStore::indexStep()
{
    struct Pending {
        std::int64_t id = 0;
        std::int64_t parts = 0;
        std::int64_t total = -1;
        bool orphan = false;
    };
    // Texts whose row is gone come first (they hold disk space, and may have been deleted for a
    // reason); then the newest copy.
    const QString pendingSQL = QStringLiteral(
        "SELECT item_texts.id, coalesce(indexed.parts, 0), coalesce(indexed.total, -1), "
        "item_texts.id NOT IN (SELECT id FROM items) AS orphan FROM item_texts "
        "LEFT JOIN item_texts_indexed AS indexed ON indexed.id = item_texts.id %1");
    const auto readPending = [&](const QString& where, const QList<SQLiteValue>& values) {
        return m_database->query<Pending>(pendingSQL.arg(where), values, [](const SQLiteRow& row) {
            return Pending { row.integer(0), row.integer(1), row.integer(2), row.integer(3) != 0 };
        });
    };
    const auto failed = [this](const SQLiteError& error) {
        qWarning().noquote() << "Vantrel: could not index the clipboard history's long texts:" << error.message;
        m_cachedTextID = 0;
        m_cachedText = QString();
        return false;
    };

    std::optional<Pending> next;
    {
        const std::scoped_lock lock(m_mutex);
        auto rows = readPending(QStringLiteral("WHERE orphan OR indexed.id IS NULL OR indexed.parts < indexed.total "
                                               "ORDER BY orphan DESC, item_texts.id DESC LIMIT 1"),
                                {});
        if (!rows)
            return failed(rows.error());
        if (rows->isEmpty()) {
            m_cachedTextID = 0;
            m_cachedText = QString();
            return false;
        }
        next = rows->first();
        if (next->orphan && next->parts == 0) {
            auto dropped = m_database->transaction([&] { return deleteWholeText(*m_database, next->id); });
            return dropped ? true : failed(dropped.error());
        }
    }

    // Read outside the lock: a huge text takes a while to read, and writes need not wait for that.
    const QString* text = wholeText(next->id);
    const std::scoped_lock lock(m_mutex);
    // Another write may have moved on meanwhile: go by what the file says now.
    auto now = readPending(QStringLiteral("WHERE item_texts.id = ?"), { SQLiteValue::integer(next->id) });
    if (!now)
        return failed(now.error());
    if (now->isEmpty() || !text)
        return true;
    const Pending current = now->first();
    auto step = m_database->transaction([&]() -> std::expected<void, SQLiteError> {
        if (current.orphan) {
            const std::int64_t part = current.parts - 1;
            if (auto run = unindexPart(*m_database, current.id, *text, part); !run)
                return run;
            return m_database->run(QStringLiteral("UPDATE item_texts_indexed SET parts = ? WHERE id = ?"),
                                   { SQLiteValue::integer(part), SQLiteValue::integer(current.id) });
        }
        const std::int64_t total = indexPartCount(*text);
        std::int64_t parts = current.parts;
        if (parts < total) {
            if (auto run = m_database->run(QStringLiteral("INSERT INTO item_text_parts_search (rowid, text) VALUES (?, ?)"),
                                           { SQLiteValue::integer(indexPartRow(current.id, parts)),
                                             SQLiteValue::text(indexPart(*text, parts)) });
                !run)
                return run;
            ++parts;
        }
        return m_database->run(QStringLiteral("INSERT OR REPLACE INTO item_texts_indexed (id, parts, total) VALUES (?, ?, ?)"),
                               { SQLiteValue::integer(current.id), SQLiteValue::integer(parts),
                                 SQLiteValue::integer(total) });
    });
    return step ? true : failed(step.error());
}

const QString* ClipboardStore::wholeText(std::int64_t id)
{
    if (m_cachedTextID == id)
        return &m_cachedText;
    m_cachedTextID = 0;
    m_cachedText = QString();
    auto text = readWholeText(*m_indexReader, id);
    if (!text || !*text)
        return nullptr;
    m_cachedTextID = id;
    m_cachedText = std::move(**text);
    return &m_cachedText;
}

std::expected<void, SQLiteError> ClipboardStore::dropWholeText(std::int64_t id)
{
    auto text = readWholeText(*m_database, id);
    if (!text)
        return std::unexpected(text.error());
    if (!*text)
        return {};
    auto parts = m_database->query<std::int64_t>(QStringLiteral("SELECT parts FROM item_texts_indexed WHERE id = ?"),
                                                 { SQLiteValue::integer(id) },
                                                 [](const SQLiteRow& row) { return row.integer(0); });
    if (!parts)
        return std::unexpected(parts.error());
    return m_database->transaction([&]() -> std::expected<void, SQLiteError> {
        for (std::int64_t part = 0; part < parts->value(0, 0); ++part) {
            if (auto run = unindexPart(*m_database, id, **text, part); !run)
                return run;
        }
        return deleteWholeText(*m_database, id);
    });
}

std::expected<std::optional<std::int64_t>, ClipboardError> ClipboardStore::add(
    ClipboardItem::Kind kind, const QString& text, const std::optional<QByteArray>& imageData,
    const std::optional<QString>& sourceApp, const std::optional<QString>& sourceBundleID, const QDateTime& at)
{
    if (QStringView(text).trimmed().isEmpty() && !imageData)
        return std::optional<std::int64_t>();
    const QString contentHash = hash(kind, text, imageData);
    const double copiedAt = secondsSince1970(at);

    const std::scoped_lock lock(m_mutex);
    auto existing = m_database->query<std::int64_t>(QStringLiteral("SELECT id FROM items WHERE hash = ?"),
                                                    { SQLiteValue::text(contentHash) },
                                                    [](const SQLiteRow& row) { return row.integer(0); });
    if (!existing)
        return std::unexpected(ClipboardError::database(existing.error()));
    if (!existing->isEmpty()) {
        const std::int64_t id = existing->last();
        auto updated = m_database->run(
            QStringLiteral("UPDATE items SET copied_at = ?, source_app = ?, source_bundle = ? WHERE id = ?"),
            { SQLiteValue::real(copiedAt), optionalText(sourceApp), optionalText(sourceBundleID),
              SQLiteValue::integer(id) });
        if (!updated)
            return std::unexpected(ClipboardError::database(updated.error()));
        scheduleCheckpoint();
        return std::optional<std::int64_t>(id);
    }

    std::optional<QString> imageName;
    std::optional<QString> imageFile;
    if (imageData) {
        imageName = contentHash + QStringLiteral(".png");
        imageFile = LauncherPaths::clipboardImages() + QLatin1Char('/') + *imageName;
        QSaveFile file(*imageFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(*imageData) != imageData->size() || !file.commit())
            return std::unexpected(ClipboardError::imageWrite(
                QStringLiteral("could not write %1: %2").arg(*imageFile, file.errorString())));
    }

    const auto [searched, isLong] = leadingCharacters(text, searchedTextCharacters);
    std::int64_t id = 0;
    auto inserted = m_database->transaction([&]() -> std::expected<void, SQLiteError> {
        auto row = m_database->run(
            QStringLiteral("INSERT INTO items (kind, text, image_path, source_app, source_bundle, hash, copied_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { SQLiteValue::text(ClipboardItem::rawValue(kind)), SQLiteValue::text(searched), optionalText(imageName),
              optionalText(sourceApp), optionalText(sourceBundleID), SQLiteValue::text(contentHash),
              SQLiteValue::real(copiedAt) });
        if (!row)
            return row;
        id = m_database->lastInsertRowId();
        if (!isLong)
            return {};
        return m_database->run(QStringLiteral("INSERT INTO item_texts (id, text) VALUES (?, ?)"),
                               { SQLiteValue::integer(id), SQLiteValue::text(text) });
    });
    if (!inserted) {
        // No row names this file, so keeping it would only leak disk space.
        if (imageFile)
            QFile::remove(*imageFile);
        return std::unexpected(ClipboardError::database(inserted.error()));
    }
    if (isLong)
        scheduleIndexing();
    scheduleCheckpoint();
    return std::optional<std::int64_t>(id);
}

QList<ClipboardItem> ClipboardStore::items(const QString& query, int limit) const
{
    const std::scoped_lock lock(m_readMutex);
    return m_readDatabase->snapshot([&] { return search(query, limit); });
}

QList<ClipboardItem> ClipboardStore::search(const QString& query, int limit) const
{
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without huge rows, no row's test looks at the whole-text index.
    const auto wholeTexts = words.isEmpty()
        ? std::expected<QList<bool>, SQLiteError>()
        : m_readDatabase->query<bool>(QStringLiteral("SELECT EXISTS (SELECT 1 FROM item_texts)"), {},
                                  [](const SQLiteRow& row) { return row.integer(0) != 0; });
    const bool hasWholeTexts = !wholeTexts || wholeTexts->value(0, true);
    QList<SQLiteValue> wordValues;
    QStringList conditions;
    for (const QString& word : words) {
        const QString pattern = QLatin1Char('%') + word + QLatin1Char('%');
        wordValues.append(SQLiteValue::text(pattern));
        wordValues.append(SQLiteValue::text(pattern));
        if (!hasWholeTexts || !indexable(word)) {
            conditions.append(QStringLiteral("(items.text LIKE ? OR items.source_app LIKE ?)"));
            continue;
        }
        // Past the start a huge row keeps, its whole text is searched through its word index.
        conditions.append(QStringLiteral("(items.text LIKE ? OR items.source_app LIKE ? OR items.id IN (SELECT rowid >> %1 "
                                         "FROM item_text_parts_search WHERE item_text_parts_search MATCH ?))")
                              .arg(indexPartBits));
        wordValues.append(SQLiteValue::text(phrase(word)));
    }
    const QString wordCondition = conditions.join(QStringLiteral(" AND "));

    // A row as read, with the two values the listing is ordered by.
    struct Ranked {
        ClipboardItem item;
        std::int64_t pinned = 0;
        double copiedAt = 0;
    };
    // Rows are handed over as they arrive so that a failing step still yields what was read.
    const auto each = [&](const QString& sql, QList<SQLiteValue> values, int count,
                          const std::function<void(Ranked&&)>& take) {
        values.append(SQLiteValue::integer(count));
        const auto outcome = m_readDatabase->query<bool>(sql, values, [&take](const SQLiteRow& row) {
            auto [text, isCut] = leadingCharacters(row.text(2).value_or(QString()), listingTextCharacters);
            take(Ranked { ClipboardItem {
                              .id = row.integer(0),
                              .kind = ClipboardItem::kindFromRawValue(row.text(1)),
                              .text = std::move(text),
                              .imagePath = row.text(3),
                              .sourceApp = row.text(4),
                              .sourceBundleID = row.text(5),
                              .copiedAt = dateFromSeconds(row.real(6)),
                              .isPinned = row.integer(7) != 0,
                              .isTextCut = isCut,
                          },
                          row.integer(7), row.real(6) });
            return true;
        });
        return outcome.has_value();
    };
    QList<ClipboardItem> results;
    const auto read = [&](const QString& sql, const QList<SQLiteValue>& values, int count) {
        return each(sql, values, count, [&results](Ranked&& row) { results.append(std::move(row.item)); });
    };
    const QString whereWords = words.isEmpty() ? QString() : QStringLiteral(" WHERE ") + wordCondition;

    const QString match = matchExpression(words);
    if (match.isEmpty() || limit < 0) {
        read(listingColumns + whereWords + listingOrder, wordValues, limit);
        return results;
    }

    // Which way a search goes depends only on the rows, never on how the engine estimates them,
    // so the same history always costs the same (and every way finds what the plain statement
    // over all rows finds, in its order):
    // 1. the newest searchWindow rows, walked in listing order;
    const auto boundary = m_readDatabase->query<Ranked>(
        QStringLiteral("SELECT pinned, copied_at FROM items ORDER BY pinned DESC, copied_at DESC LIMIT 1 OFFSET ?"),
        { SQLiteValue::integer(searchWindow - 1) },
        [](const SQLiteRow& row) { return Ranked { {}, row.integer(0), row.real(1) }; });
    if (!boundary)
        return results;
    if (boundary->isEmpty()) {
        read(listingColumns + whereWords + listingOrder, wordValues, limit);
        return results;
    }
    const QList<SQLiteValue> window { SQLiteValue::integer(boundary->first().pinned),
                                      SQLiteValue::real(boundary->first().copiedAt) };
    const bool complete = read(listingColumns + QStringLiteral(" WHERE (pinned, copied_at) >= (?, ?) AND ")
                                   + wordCondition + listingOrder,
                               window + wordValues, limit);
    if (!complete || results.size() >= limit)
        return results;

    // 2. past the window, the word index hands out the rows that hold every indexed word, newest
    //    id first, so fresh copies without the word cost nothing. Ids follow the copying order
    //    except for rows copied again (or stamped with an earlier time): below the lowest id read,
    //    only rows that rank above the page's last one can still belong on it (step 4).
    const int wanted = limit - static_cast<int>(results.size());
    QList<Ranked> found;
    QSet<std::int64_t> seen;
    const auto take = [&found, &seen](Ranked&& row) {
        if (!seen.contains(row.item.id)) {
            seen.insert(row.item.id);
            found.append(std::move(row));
        }
    };
    const auto listingLess = [](const Ranked& left, const Ranked& right) {
        if (left.pinned != right.pinned)
            return left.pinned > right.pinned;
        if (left.copiedAt != right.copiedAt)
            return left.copiedAt > right.copiedAt;
        return left.item.id < right.item.id;
    };
    const auto finish = [&] {
        std::sort(found.begin(), found.end(), listingLess);
        for (qsizetype index = 0; index < found.size() && index < wanted; ++index)
            results.append(std::move(found[index].item));
        return results;
    };
    // A few more than the page, so a row stamped long ago does not pull the page's last rank far down.
    const int indexRows = wanted + wanted / 4 + 1;
    int indexed = 0;
    std::int64_t lowestID = 0;
    const auto takeIndexed = [&](Ranked&& row) {
        ++indexed;
        lowestID = row.item.id;
        take(std::move(row));
    };
    if (!each(QStringLiteral("SELECT ") + listingColumnList
                  + QStringLiteral(" FROM items_search JOIN items ON items.id = items_search.rowid WHERE items_search "
                                   "MATCH ? AND (items.pinned, items.copied_at) < (?, ?) AND ")
                  + wordCondition + QStringLiteral(" ORDER BY items_search.rowid DESC LIMIT ?"),
              QList<SQLiteValue> { SQLiteValue::text(match) } + window + wordValues, indexRows, takeIndexed))
        return finish();
    // The index holds only the start of a long row, so long rows are read on their own.
    if (!each(listingColumns
                  + QStringLiteral(" WHERE items.id IN (SELECT id FROM items_long) AND (pinned, copied_at) < (?, ?) AND ")
                  + wordCondition + listingOrder,
              window + wordValues, wanted, take))
        return finish();
    // Fewer rows than asked for: the index named no other row.
    if (indexed < indexRows)
        return finish();

    // 3. rows that reach far back: when the index names few rows in all, reading and ordering
    //    them all costs less than walking the listing that far;
    const auto newest = m_readDatabase->query<std::int64_t>(QStringLiteral("SELECT max(id) FROM items"), {},
                                                        [](const SQLiteRow& row) { return row.integer(0); });
    if (!newest || newest->isEmpty())
        return finish();
    if (newest->first() - lowestID > searchIDSpan) {
        const auto candidates = m_readDatabase->query<std::int64_t>(
            QStringLiteral("SELECT (SELECT count(*) FROM (SELECT rowid FROM items_search WHERE items_search MATCH ? "
                           "LIMIT ?)) + (SELECT count(*) FROM items_long)"),
            { SQLiteValue::text(match), SQLiteValue::integer(searchCandidateLimit) },
            [](const SQLiteRow& row) { return row.integer(0); });
        if (!candidates || candidates->isEmpty())
            return finish();
        if (candidates->first() < searchCandidateLimit) {
            results.clear();
            read(listingColumns
                     + QStringLiteral(" WHERE (items.id IN (SELECT rowid FROM items_search WHERE items_search MATCH ?) "
                                      "OR items.id IN (SELECT id FROM items_long)) AND ")
                     + wordCondition + listingOrder,
                 QList<SQLiteValue> { SQLiteValue::text(match) } + wordValues, limit);
            return results;
        }
    }

    // 4. the rows below the lowest id read that rank above the page's last row. The id test comes
    //    first and reads only the listing-order index, so rows above that id are passed over unread.
    std::sort(found.begin(), found.end(), listingLess);
    const Ranked& last = found[wanted - 1];
    each(listingColumns
             + QStringLiteral(" WHERE +items.id < ? AND (pinned, copied_at) < (?, ?) AND (pinned, copied_at) >= (?, ?) AND ")
             + wordCondition + listingOrder,
         QList<SQLiteValue> { SQLiteValue::integer(lowestID) } + window
             + QList<SQLiteValue> { SQLiteValue::integer(last.pinned), SQLiteValue::real(last.copiedAt) } + wordValues,
         wanted, take);
    return finish();
}

std::optional<QString> ClipboardStore::text(std::int64_t id) const
{
    const std::scoped_lock lock(m_readMutex);
    auto texts = m_readDatabase->query<QString>(QStringLiteral("SELECT coalesce(item_texts.text, items.text) FROM items LEFT JOIN item_texts "
                                                           "ON item_texts.id = items.id WHERE items.id = ?"),
                                            { SQLiteValue::integer(id) },
                                            [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
    if (!texts || texts->isEmpty())
        return std::nullopt;
    return texts->first();
}

void ClipboardStore::setPinned(bool pinned, std::int64_t id)
{
    const std::scoped_lock lock(m_mutex);
    (void)m_database->run(QStringLiteral("UPDATE items SET pinned = ? WHERE id = ?"),
                          { SQLiteValue::integer(pinned ? 1 : 0), SQLiteValue::integer(id) });
    scheduleCheckpoint();
}

void ClipboardStore::remove(std::int64_t id)
{
    deleteRows(QStringLiteral("id = ?"), { SQLiteValue::integer(id) });
}

void ClipboardStore::removeText(const QString& text)
{
    // Found through the content hash, whatever kind the text was recorded as.
    QList<SQLiteValue> hashes;
    for (const auto kind : { ClipboardItem::Kind::text, ClipboardItem::Kind::link, ClipboardItem::Kind::file,
                             ClipboardItem::Kind::color })
        hashes.append(SQLiteValue::text(hash(kind, text, std::nullopt)));
    // A copy of it may still be on its way to the file.
    waitForWrites();
    // The text is a secret: its bytes are overwritten in the file, and the journal that still
    // holds the pages as they were is folded in and emptied.
    QList<std::int64_t> wholeTexts;
    {
        const std::scoped_lock lock(m_mutex);
        (void)m_database->execute(QStringLiteral("PRAGMA secure_delete = ON"));
        wholeTexts = m_database
                         ->query<std::int64_t>(QStringLiteral("SELECT id FROM items WHERE hash IN (?, ?, ?, ?) AND "
                                                              "image_path IS NULL AND id IN (SELECT id FROM item_texts)"),
                                               hashes, [](const SQLiteRow& row) { return row.integer(0); })
                         .value_or(QList<std::int64_t>());
    }
    deleteRows(QStringLiteral("hash IN (?, ?, ?, ?) AND image_path IS NULL"), hashes);
    const std::scoped_lock lock(m_mutex);
    // A long secret leaves the word index and the file now, not part by part later.
    for (const std::int64_t id : std::as_const(wholeTexts))
        (void)dropWholeText(id);
    (void)m_database->execute(QStringLiteral("PRAGMA secure_delete = OFF"));
    // Only one checkpoint runs at a time: one of the store's own thread running now would make
    // this one give up, leaving the secret's old pages in the journal.
    const std::scoped_lock checkpointing(m_checkpointMutex);
    (void)m_database->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void ClipboardStore::clearUnpinned()
{
    deleteRows(QStringLiteral("pinned = 0"), {});
}

void ClipboardStore::prune(const QDateTime& olderThan)
{
    deleteRows(QStringLiteral("pinned = 0 AND copied_at < ?"), { SQLiteValue::real(secondsSince1970(olderThan)) });
}

void ClipboardStore::deleteRows(const QString& where, const QList<SQLiteValue>& values)
{
    const auto readNames = [this](const QString& sql, const QList<SQLiteValue>& bound) {
        return m_database->query<QString>(sql, bound,
                                          [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
    };

    const std::scoped_lock lock(m_mutex);
    QStringList doomed;
    QSet<QString> stillNamed;
    auto deleted = m_database->transaction([&]() -> std::expected<void, SQLiteError> {
        auto names = readNames(QStringLiteral("SELECT image_path FROM items WHERE ") + where
                                   + QStringLiteral(" AND image_path IS NOT NULL"),
                               values);
        if (!names)
            return std::unexpected(names.error());
        doomed = *names;
        if (auto run = m_database->run(QStringLiteral("DELETE FROM items WHERE ") + where, values); !run)
            return run;
        if (doomed.isEmpty())
            return {};
        // A file is shared only by a damaged or hand-edited database; never take one a row still uses.
        auto kept = readNames(QStringLiteral("SELECT image_path FROM items WHERE image_path IS NOT NULL"), {});
        if (!kept)
            return std::unexpected(kept.error());
        stillNamed = QSet<QString>(kept->cbegin(), kept->cend());
        return {};
    });
    if (!deleted)
        return;
    // The whole texts of deleted rows leave the word index and the file on the store's thread.
    scheduleIndexing();
    scheduleCheckpoint();
    QStringList files;
    for (const QString& name : std::as_const(doomed)) {
        if (!stillNamed.contains(name))
            files.append(name);
    }
    removeImageFiles(files);
}

void ClipboardStore::removeImageFiles(const QStringList& names)
{
    for (const QString& name : names) {
        if (const auto path = imagePathInFolder(name))
            QFile::remove(*path);
    }
}

ClipboardItem::Kind ClipboardStore::kind(const QString& text)
{
    // A view, not a copy: a huge copy is looked at on the thread that records it.
    const QStringView trimmed = QStringView(text).trimmed();
    if (!trimmed.contains(QLatin1Char(' '))) {
        const QUrl url(trimmed.toString(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.isRelative() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
            return ClipboardItem::Kind::link;
    }
    static const QRegularExpression colour(QRegularExpression::anchoredPattern(
        QStringLiteral("#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})")));
    if (trimmed.size() <= 9 && colour.match(trimmed).hasMatch())
        return ClipboardItem::Kind::color;
    return ClipboardItem::Kind::text;
}

QString ClipboardStore::hash(ClipboardItem::Kind kind, const QString& text, const std::optional<QByteArray>& imageData)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(ClipboardItem::rawValue(kind).toUtf8());
    digest.addData(text.toUtf8());
    if (imageData)
        digest.addData(*imageData);
    return QString::fromLatin1(digest.result().toHex());
}
