#pragma once

#include "LauncherCore/Clipboard/ClipboardError.h"
#include "LauncherCore/Clipboard/ClipboardItem.h"
#include "LauncherCore/Clipboard/ClipboardLayout.h"
#include "LauncherCore/Clipboard/ClipboardSchema.h"
#include "LauncherCore/Clipboard/ClipboardSearch.h"
#include "LauncherCore/Storage/SQLiteError.h"
#include "LauncherCore/Storage/SQLiteValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ClipboardTextIndex;
class ClipboardWorker;
class SQLiteDatabase;

// The clipboard history: one SQLite file plus a folder of PNG files named by content hash.
// Repeated copies of the same content share one row, which moves to the top. Pinned rows are
// never cleared or pruned. Writes hold one lock for their whole run, so calls from any thread are
// serialised and each caller waits for its own result. Listings and searches read through a
// connection of their own and never wait for a write: they see the history as the last finished
// write left it.
//
// The word index of a huge text is made (and, once its row is gone, taken apart) on the store's
// own thread, a part at a time, so no write ever waits long behind it; until its last part is in,
// a search may find that text's words only in the start its row keeps.
class ClipboardStore {
public:
    static constexpr int schemaVersion = ClipboardSchema::version;
    // How the history keeps long texts and what its word indexes hold: see ClipboardLayout.
    static constexpr int searchedTextCharacters = ClipboardLayout::searchedTextCharacters;
    static constexpr int indexPartCharacters = ClipboardLayout::indexPartCharacters;
    // What the journal may keep on disk once long texts are indexed and it was folded into the file.
    static constexpr qint64 journalKeptBytes = 4 * 1024 * 1024;
    static constexpr int indexPartOverlap = ClipboardLayout::indexPartOverlap;
    static constexpr int indexPartBits = ClipboardLayout::indexPartBits;
    static constexpr int searchIndexedCharacters = ClipboardLayout::searchIndexedCharacters;
    static constexpr int listingTextCharacters = ClipboardLayout::listingTextCharacters;
    // Which way a search takes past the newest rows: see ClipboardSearch.
    static constexpr int searchWindow = ClipboardSearch::windowRows;
    static constexpr std::int64_t searchIDSpan = ClipboardSearch::idSpan;
    static constexpr int searchCandidateLimit = ClipboardSearch::candidateLimit;

    // Opens (creating when missing) the database at `path` and its schema.
    // A file written by a newer version is refused before anything is written to it.
    static std::expected<std::unique_ptr<ClipboardStore>, SQLiteError> open(const QString& path);

    // What opening the history at start came to. No store when the file belongs to a newer
    // version: it is left untouched and the program runs without history. `notice` is the one
    // message the user is shown about it.
    struct Opening {
        std::unique_ptr<ClipboardStore> store;
        std::optional<QString> notice;
    };
    // Like open(), but a file that is not a readable database is moved aside as "<name>.broken"
    // (its journal beside it) and an empty history starts. Other failures stay errors.
    static std::expected<Opening, SQLiteError> openOrSetAside(const QString& path);
    ~ClipboardStore();
    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    // Records one copy and returns its row id; nothing (and no statement) for blank text without
    // an image. Content already present keeps its row, pin and image, and takes the new time and
    // source. An image's PNG is written before its row and removed again if the row cannot be.
    std::expected<std::optional<std::int64_t>, ClipboardError> add(ClipboardItem::Kind kind, const QString& text,
                                                                   const std::optional<QByteArray>& imageData,
                                                                   const std::optional<QString>& sourceApp,
                                                                   const std::optional<QString>& sourceBundleID,
                                                                   const QDateTime& at);

    using AddResult = std::expected<std::optional<std::int64_t>, ClipboardError>;
    // add() on the store's own thread, after every write handed over before; `done` runs afterwards
    // on `context`'s thread, and not at all once `context` is gone.
    void addInBackground(ClipboardItem::Kind kind, const QString& text, const std::optional<QByteArray>& imageData,
                         const std::optional<QString>& sourceApp, const std::optional<QString>& sourceBundleID,
                         const QDateTime& at, QObject* context, std::function<void(const AddResult&)> done);
    // Returns once every write handed to the store's thread is done and every whole text is
    // indexed (or, its row gone, taken out of the index).
    void waitUntilIdle();

    // Pinned first, then newest first. Every space-separated word must occur in the text or the
    // source application's name (SQLite LIKE; see searchedTextCharacters for huge texts). A failure
    // gives the rows read so far. A row's text
    // is cut after listingTextCharacters characters (isTextCut), so a list of huge copies stays small.
    QList<ClipboardItem> items(const QString& query, int limit) const;
    // The whole text of one row; nothing when the row is gone or cannot be read.
    std::optional<QString> text(std::int64_t id) const;
    // Pages the last listing, search or text() read from the file rather than from memory.
    std::int64_t lastReadPagesFromFile() const;

    void setPinned(bool pinned, std::int64_t id);
    void remove(std::int64_t id);
    // Deletes the row that holds exactly this text (pinned or not), as when the text was a secret.
    void removeText(const QString& text);
    void clearUnpinned();
    void prune(const QDateTime& olderThan);

    static ClipboardItem::Kind kind(const QString& text);
    static QString hash(ClipboardItem::Kind kind, const QString& text, const std::optional<QByteArray>& imageData);

private:
    explicit ClipboardStore(std::unique_ptr<SQLiteDatabase> database);

    struct OpenFailure {
        SQLiteError error;
        bool newerSchema = false;
    };
    static std::expected<std::unique_ptr<ClipboardStore>, OpenFailure> openFile(const QString& path);
    std::expected<void, SQLiteError> openReaders(const QString& path);

    void scheduleIndexing();
    void scheduleCheckpoint();
    // On the store's thread once indexing is idle: a journal a huge copy's word index made large
    // is folded in and cut back, so neither a later write nor the disk carries that size. True
    // once cut back.
    bool shrinkJournal();
    // Returns once every add handed to the store's thread is done.
    void waitForWrites();

    // A write that changes what a listing or search shows has finished.
    void listingChanged();
    // add() up to its write, telling readers nothing yet.
    AddResult write(ClipboardItem::Kind kind, const QString& text, const std::optional<QByteArray>& imageData,
                    const std::optional<QString>& sourceApp, const std::optional<QString>& sourceBundleID,
                    const QDateTime& at);
    // On the store's thread, after a write of its own (`changed`: one a listing shows), a few parts
    // indexed or the journal cut back: readers move on to a snapshot whose pages the spare
    // connection has just read for the last search, so the next keystroke's search finds them in
    // memory.
    void moveReadersOn(bool changed);
    static constexpr int partsBetweenReaderMoves = 4;
    // Runs `read` on the reading connection's snapshot, under m_readMutex.
    template <class Read>
    auto readListing(Read&& read) const -> decltype(read());
    // Under m_readMutex.
    void beginReadSnapshot() const;
    // Under m_readMutex.
    void endReadSnapshot() const;
    // Ends the snapshot unless searches keep it between reads (while indexing goes on or the
    // store's thread writes a copy); under m_readMutex.
    void endReadSnapshotUnlessKept() const;

    // Deletes the rows selected by `where` in one transaction, then the image files they named
    // that no remaining row names.
    void deleteRows(const QString& where, const QList<SQLiteValue>& values);
    static void removeImageFiles(const QStringList& names);

    // Writes, under m_mutex.
    std::unique_ptr<SQLiteDatabase> m_database;
    mutable std::mutex m_mutex;
    // Listings and searches, only ever under m_readMutex.
    std::unique_ptr<SQLiteDatabase> m_readDatabase;
    mutable std::mutex m_readMutex;
    // Whether m_readDatabase is inside a read transaction, and the count of listing changes it saw
    // begin; under m_readMutex.
    mutable bool m_readSnapshotOpen = false;
    mutable std::uint64_t m_readSnapshotChanges = 0;
    // The store's thread is writing a copy handed over: searches keep their snapshot until it moves
    // them on. Set only there, so a snapshot kept for it never holds back that thread's own
    // checkpoints. Under m_readMutex.
    bool m_writingCopy = false;
    // What the last search asked for, the spare connection's warm-up; under m_readMutex.
    struct Search {
        QString query;
        int limit = 0;
    };
    mutable std::optional<Search> m_lastSearch;
    mutable std::int64_t m_lastReadPagesFromFile = 0;
    // Only on the store's thread, except while moveReadersOn() swaps it in under m_readMutex.
    std::unique_ptr<SQLiteDatabase> m_spareReader;
    std::atomic<std::uint64_t> m_listingChanges = 0;
    // Whether parts of long texts are still being indexed (or taken out of the index).
    std::atomic<bool> m_indexing = false;
    // Only on the store's thread.
    int m_partsSinceReadersMoved = 0;
    // The worker's own reads of whole texts, and its checkpoints.
    std::unique_ptr<SQLiteDatabase> m_indexReader;
    std::unique_ptr<ClipboardTextIndex> m_textIndex;
    std::mutex m_checkpointMutex;
    QString m_journalPath;
    std::unique_ptr<ClipboardWorker> m_worker;
};
