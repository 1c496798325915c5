#pragma once

#include "LauncherCore/Clipboard/ClipboardError.h"
#include "LauncherCore/Clipboard/ClipboardItem.h"
#include "LauncherCore/Storage/SQLiteError.h"
#include "LauncherCore/Storage/SQLiteValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SQLiteDatabase;

// The clipboard history: one SQLite file plus a folder of PNG files named by content hash.
// Repeated copies of the same content share one row, which moves to the top. Pinned rows are
// never cleared or pruned. Writes hold one lock for their whole run, so calls from any thread are
// serialised and each caller waits for its own result. Listings and searches read through a
// connection of their own and never wait for a write: they see the history as the last finished
// write left it.
//
// The word index of a huge text is made (and, once its row is gone, taken apart) on the store's
// own thread, a part at a time, so no write ever waits long behind it; until then a search finds
// that text's words in the start its row keeps.
class ClipboardStore {
public:
    static constexpr int schemaVersion = 4;
    // How much of a row's text listings and searches read. The whole of a longer text is read only
    // to paste or show it; its words of three or more characters are found through a word index of
    // the whole text, shorter words and words with LIKE's wildcards in this start only.
    static constexpr int searchedTextCharacters = 65536;
    // The whole-text word index holds a long text in parts of this many characters, each reaching
    // indexPartOverlap characters into the next, so a word of up to that length is found across a
    // part's end. One part is one short write.
    static constexpr int indexPartCharacters = 262144;
    static constexpr int indexPartOverlap = 1024;
    // A part's row in the index is its text's id shifted left by this many bits, plus the part's number.
    static constexpr int indexPartBits = 10;
    // How much of a row's text the word index holds; longer rows are always searched by reading them.
    static constexpr int searchIndexedCharacters = 4096;
    // How much of each row's text a listing carries.
    static constexpr int listingTextCharacters = 4096;
    // A search first walks this many of the newest rows in listing order and stops there once its
    // page is full: a word most rows hold costs no more than that walk.
    static constexpr int searchWindow = 2000;
    // Past the window, the word index names the rows holding the word newest first. When the page's
    // rows reach back more than this many ids, the listing is not walked that far back if the index
    // names fewer than searchCandidateLimit rows in all: those rows are read and ordered instead.
    static constexpr std::int64_t searchIDSpan = 50000;
    static constexpr int searchCandidateLimit = 4000;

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
    // items() inside one snapshot of the file, with m_readMutex held.
    QList<ClipboardItem> search(const QString& query, int limit) const;

    void post(std::function<void()> task);
    void scheduleIndexing();
    void scheduleCheckpoint();
    void runWorker();
    // One part indexed or taken out of the index; false when nothing is left to do.
    bool indexStep();
    // The whole text of `id`, read once for all of its parts.
    const QString* wholeText(std::int64_t id);
    // Takes `id`'s indexed parts out of the word index and deletes its whole text; with the lock held.
    std::expected<void, SQLiteError> dropWholeText(std::int64_t id);
    // Returns once every add handed to the store's thread is done.
    void waitForWrites();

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
    // The worker's own reads of whole texts, and its checkpoints.
    std::unique_ptr<SQLiteDatabase> m_indexReader;
    std::int64_t m_cachedTextID = 0;
    QString m_cachedText;

    std::mutex m_checkpointMutex;
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::function<void()>> m_tasks;
    int m_pendingWrites = 0;
    bool m_indexingQueued = false;
    bool m_checkpointQueued = false;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};
