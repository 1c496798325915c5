#include "LauncherCore/Clipboard/ClipboardStore.h"

#include "LauncherCore/Clipboard/ClipboardSchema.h"
#include "LauncherCore/Clipboard/ClipboardSearch.h"
#include "LauncherCore/Clipboard/ClipboardTextBytes.h"
#include "LauncherCore/Clipboard/ClipboardTextIndex.h"
#include "LauncherCore/Clipboard/ClipboardWorker.h"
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

namespace {

using ClipboardLayout::leadingCharacters;

double secondsSince1970(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

SQLiteValue optionalText(const std::optional<QString>& value)
{
    return value ? SQLiteValue::text(*value) : SQLiteValue::null();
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
    // Copies handed over are still written; an unfinished index goes on at the next start.
    if (m_worker)
        m_worker->stop();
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
    auto version = ClipboardSchema::storedVersion(**database);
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
    if (auto schema = ClipboardSchema::bringUpToDate(**database, *version); !schema)
        return failed(schema.error());
    // A damaged file can pass the header and fail on its first table page; reading the listing's
    // first row finds that here rather than at the first copy.
    if (auto probe = (*database)->execute(QStringLiteral("SELECT count(*) FROM (SELECT id FROM items LIMIT 1)"));
        !probe)
        return failed(probe.error());
    std::unique_ptr<ClipboardStore> store(new ClipboardStore(std::move(*database)));
    if (auto readers = store->openReaders(path); !readers)
        return failed(readers.error());
    store->m_worker = std::make_unique<ClipboardWorker>();
    // What an earlier run left to index or to take out of the index.
    store->scheduleIndexing();
    return store;
}

std::expected<void, SQLiteError> ClipboardStore::openReaders(const QString& path)
{
    const auto openListingReader = [&path]() -> std::expected<std::unique_ptr<SQLiteDatabase>, SQLiteError> {
        auto reader = SQLiteDatabase::open(path, SQLiteDatabase::Locking::caller);
        if (!reader)
            return reader;
        // A keystroke's search reads the listing-order index, the word index and the pinned rows,
        // which lie all over a long history's file; a page cache of 8 MiB (the default is 2) keeps
        // them between keystrokes instead of reading them from the file again each time.
        if (auto cache = (*reader)->execute(QStringLiteral("PRAGMA cache_size = -8192; PRAGMA query_only = ON"));
            !cache)
            return std::unexpected(cache.error());
        return reader;
    };
    auto reader = openListingReader();
    if (!reader)
        return std::unexpected(reader.error());
    auto spare = openListingReader();
    if (!spare)
        return std::unexpected(spare.error());
    auto indexReader = SQLiteDatabase::open(path);
    if (!indexReader)
        return std::unexpected(indexReader.error());
    if (auto readOnly = (*indexReader)->execute(QStringLiteral("PRAGMA query_only = ON")); !readOnly)
        return std::unexpected(readOnly.error());
    // The journal is folded into the file on the store's own thread (scheduleCheckpoint), not by whichever
    // write happens to pass the journal's size limit: that write would wait for it, holding the lock.
    if (auto manual = m_database->execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0")); !manual)
        return std::unexpected(manual.error());
    m_journalPath = path + QStringLiteral("-wal");
    m_readDatabase = std::move(*reader);
    m_spareReader = std::move(*spare);
    m_indexReader = std::move(*indexReader);
    m_textIndex = std::make_unique<ClipboardTextIndex>(*m_database, m_mutex, *m_indexReader);
    return {};
}

void ClipboardStore::scheduleIndexing()
{
    if (!m_worker)
        return;
    m_indexing = true;
    // One step per task, queued behind whatever came meanwhile, so a copy is never held up by
    // the index of an earlier one.
    m_worker->postOnce(ClipboardWorker::Coalesced::indexing, [this] {
        const ClipboardTextIndex::Step step = m_textIndex->step();
        // Searches keep their snapshot while a text is indexed, which keeps the journal from being
        // folded into the file past it. Moved on every few parts, it lets the journal be folded in
        // a few megabytes at a time: folded in only once the whole text was indexed, the file
        // system then wrote back a hundred megabytes and more at once, slowing searches meanwhile.
        if (step == ClipboardTextIndex::Step::part && ++m_partsSinceReadersMoved >= partsBetweenReaderMoves)
            moveReadersOn(false);
        if (step == ClipboardTextIndex::Step::textIndexed)
            moveReadersOn(true);
        if (step == ClipboardTextIndex::Step::idle) {
            // A journal begun afresh makes every reader's pages stale: searches keep the snapshot
            // they have until the spare, warmed on the new one, takes over.
            if (shrinkJournal())
                moveReadersOn(false);
            // A snapshot kept from the last search would hold back every later checkpoint.
            const std::scoped_lock lock(m_readMutex);
            m_indexing = false;
            endReadSnapshot();
        }
        scheduleCheckpoint();
        if (step != ClipboardTextIndex::Step::idle)
            scheduleIndexing();
    });
}

void ClipboardStore::listingChanged()
{
    m_listingChanges.fetch_add(1, std::memory_order_release);
}

// Whenever another connection has committed, the engine drops the reading connection's whole page
// cache as its next read transaction begins, and a search then reads hundreds of pages from the
// file again. A huge text's index commits a part every few dozen milliseconds; so while indexing
// goes on (or the store's thread writes a copy handed over), the reading connection keeps its snapshot
// between searches, and moves on once a write changed what a listing shows. The store's own writes
// move it on to the spare connection, warmed beforehand (moveReadersOn). Otherwise each read ends
// its transaction, and changes made through other connections are seen at once.
template <class Read>
auto ClipboardStore::readListing(Read&& read) const -> decltype(read())
{
    const std::scoped_lock lock(m_readMutex);
    const std::uint64_t changes = m_listingChanges.load(std::memory_order_acquire);
    if (m_readSnapshotChanges != changes)
        endReadSnapshot();
    if (!m_readSnapshotOpen)
        beginReadSnapshot();
    const std::int64_t missedBefore = m_readDatabase->cacheMisses();
    auto result = read();
    m_lastReadPagesFromFile = m_readDatabase->cacheMisses() - missedBefore;
    endReadSnapshotUnlessKept();
    return result;
}

void ClipboardStore::endReadSnapshotUnlessKept() const
{
    if (!m_indexing && !m_writingCopy)
        endReadSnapshot();
}

void ClipboardStore::beginReadSnapshot() const
{
    // Read before the snapshot begins: a change counted later makes the next read begin anew.
    const std::uint64_t changes = m_listingChanges.load(std::memory_order_acquire);
    m_readSnapshotOpen = m_readDatabase->execute(QStringLiteral("BEGIN")).has_value();
    m_readSnapshotChanges = changes;
}

void ClipboardStore::endReadSnapshot() const
{
    if (!m_readSnapshotOpen)
        return;
    (void)m_readDatabase->execute(QStringLiteral("COMMIT"));
    m_readSnapshotOpen = false;
}

void ClipboardStore::moveReadersOn(bool changed)
{
    m_partsSinceReadersMoved = 0;
    std::optional<Search> last;
    {
        const std::scoped_lock lock(m_readMutex);
        last = m_lastSearch;
    }
    // A secret being forgotten empties the journal under this lock; the spare's snapshot, begun
    // before, would keep it from doing so.
    const std::scoped_lock checkpointing(m_checkpointMutex);
    // Read before the spare's snapshot begins, which therefore holds every change counted so far.
    const std::uint64_t changes = m_listingChanges.load(std::memory_order_acquire);
    const bool warmed = last && m_spareReader->execute(QStringLiteral("BEGIN")).has_value();
    if (warmed)
        (void)ClipboardSearch::items(*m_spareReader, last->query, last->limit);
    {
        const std::scoped_lock lock(m_readMutex);
        if (warmed) {
            endReadSnapshot();
            std::swap(m_readDatabase, m_spareReader);
            m_readSnapshotOpen = true;
            m_readSnapshotChanges = changes + (changed ? 1 : 0);
        }
        if (changed)
            listingChanged();
        // Held any longer than searches need it, a snapshot keeps every checkpoint back.
        endReadSnapshotUnlessKept();
    }
    // The connection swapped out would read every page again before its next use anyway.
    if (warmed)
        (void)m_spareReader->execute(QStringLiteral("PRAGMA shrink_memory"));
}

std::int64_t ClipboardStore::lastReadPagesFromFile() const
{
    const std::scoped_lock lock(m_readMutex);
    return m_lastReadPagesFromFile;
}

bool ClipboardStore::shrinkJournal()
{
    if (m_journalPath.isEmpty() || QFileInfo(m_journalPath).size() <= journalKeptBytes)
        return false;
    // Cutting a journal of hundreds of megabytes takes the file system a good part of a second;
    // done here, only a write made in that moment waits for it. Searches go on meanwhile.
    const std::scoped_lock lock(m_mutex, m_checkpointMutex);
    // The cut waits for every snapshot that reads the journal, but not for one begun once the whole
    // journal is in the file, which reads the file alone. The snapshot searches keep is the newest,
    // which does not hold that folding back; begun again with nothing committed meanwhile, it keeps
    // its pages, and searches keep it through the cut. Otherwise searches stop keeping theirs, and
    // the cut waits for the one reading, if any.
    const auto folded = m_database->query<bool>(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), {},
                                                [](const SQLiteRow& row) { return row.integer(1) == row.integer(2); });
    {
        const std::scoped_lock reading(m_readMutex);
        endReadSnapshot();
        if (folded && folded->value(0, false)) {
            beginReadSnapshot();
            // A read transaction takes its snapshot at its first read.
            if (m_readSnapshotOpen && !m_readDatabase->execute(QStringLiteral("PRAGMA schema_version")))
                endReadSnapshot();
        } else {
            m_indexing = false;
        }
    }
    return m_database->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).has_value();
}

void ClipboardStore::scheduleCheckpoint()
{
    if (!m_worker)
        return;
    m_worker->postOnce(ClipboardWorker::Coalesced::checkpoint, [this] {
        // Runs beside writes and searches, copying what no reader still needs.
        const std::scoped_lock checkpointing(m_checkpointMutex);
        (void)m_indexReader->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    });
}

void ClipboardStore::waitUntilIdle()
{
    m_worker->waitUntilIdle();
}

void ClipboardStore::waitForWrites()
{
    m_worker->waitForWrites();
}

void ClipboardStore::addInBackground(ClipboardItem::Kind kind, const QString& text,
                                     const std::optional<QByteArray>& imageData, const std::optional<QString>& sourceApp,
                                     const std::optional<QString>& sourceBundleID, const QDateTime& at,
                                     QObject* context, std::function<void(const AddResult&)> done)
{
    m_worker->beginWrite();
    // The guard is made here, on the caller's thread, while `context` surely lives.
    m_worker->post([=, this, guard = QPointer<QObject>(context), done = std::move(done)] {
        {
            const std::scoped_lock lock(m_readMutex);
            m_writingCopy = true;
        }
        AddResult result = write(kind, text, imageData, sourceApp, sourceBundleID, at);
        if (result && *result)
            moveReadersOn(true);
        {
            const std::scoped_lock lock(m_readMutex);
            m_writingCopy = false;
            endReadSnapshotUnlessKept();
        }
        m_worker->endWrite();
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [guard, done, result = std::move(result)] {
                if (guard)
                    done(result);
            }, Qt::QueuedConnection);
    });
}

std::expected<std::optional<std::int64_t>, ClipboardError> ClipboardStore::add(
    ClipboardItem::Kind kind, const QString& text, const std::optional<QByteArray>& imageData,
    const std::optional<QString>& sourceApp, const std::optional<QString>& sourceBundleID, const QDateTime& at)
{
    AddResult result = write(kind, text, imageData, sourceApp, sourceBundleID, at);
    if (result && *result)
        listingChanged();
    return result;
}

ClipboardStore::AddResult ClipboardStore::write(ClipboardItem::Kind kind, const QString& text,
                                                const std::optional<QByteArray>& imageData,
                                                const std::optional<QString>& sourceApp,
                                                const std::optional<QString>& sourceBundleID, const QDateTime& at)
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
        const ClipboardTextBytes bytes = ClipboardTextBytes::fromText(text);
        if (bytes.isNull())
            return std::unexpected(SQLiteError { QStringLiteral("no memory to store a text of %1 characters")
                                                     .arg(text.size()),
                                                 SQLITE_NOMEM });
        return m_database->run(QStringLiteral("INSERT INTO item_texts (id, text) VALUES (?, ?)"),
                               { SQLiteValue::integer(id), SQLiteValue::utf8(bytes.bytes()) });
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
    return readListing([&] {
        m_lastSearch = Search { query, limit };
        return ClipboardSearch::items(*m_readDatabase, query, limit);
    });
}

std::optional<QString> ClipboardStore::text(std::int64_t id) const
{
    auto texts = readListing([&] {
        return m_readDatabase->query<QString>(
            QStringLiteral("SELECT coalesce(item_texts.text, items.text) FROM items LEFT JOIN item_texts "
                           "ON item_texts.id = items.id WHERE items.id = ?"),
            { SQLiteValue::integer(id) }, [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
    });
    if (!texts || texts->isEmpty())
        return std::nullopt;
    return texts->first();
}

void ClipboardStore::setPinned(bool pinned, std::int64_t id)
{
    const std::scoped_lock lock(m_mutex);
    (void)m_database->run(QStringLiteral("UPDATE items SET pinned = ? WHERE id = ?"),
                          { SQLiteValue::integer(pinned ? 1 : 0), SQLiteValue::integer(id) });
    listingChanged();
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
        (void)m_textIndex->drop(id);
    (void)m_database->execute(QStringLiteral("PRAGMA secure_delete = OFF"));
    // Only one checkpoint runs at a time: one of the store's own thread running now would make
    // this one give up, leaving the secret's old pages in the journal. So would a search's
    // snapshot, kept from before the deletion or begun meanwhile.
    const std::scoped_lock checkpointing(m_checkpointMutex, m_readMutex);
    endReadSnapshot();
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
    listingChanged();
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
    // A slice at a time: a huge text is never copied whole for its hash.
    ClipboardTextBytes::convert(text, [&digest](QByteArrayView bytes) { digest.addData(bytes); });
    if (imageData)
        digest.addData(*imageData);
    return QString::fromLatin1(digest.result().toHex());
}
