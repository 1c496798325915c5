#pragma once

#include "LauncherCore/Clipboard/ClipboardError.h"
#include "LauncherCore/Clipboard/ClipboardItem.h"
#include "LauncherCore/Storage/SQLiteError.h"
#include "LauncherCore/Storage/SQLiteValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

class SQLiteDatabase;

// The clipboard history: one SQLite file plus a folder of PNG files named by content hash.
// Repeated copies of the same content share one row, which moves to the top. Pinned rows are
// never cleared or pruned. Every operation holds one lock for its whole run, so calls from any
// thread are serialised and each caller waits for its own result.
class ClipboardStore {
public:
    static constexpr int schemaVersion = 3;
    // How much of a row's text listings and searches read. The whole of a longer text is read only
    // to paste or show it; its words of three or more characters are found through a word index of
    // the whole text, shorter words and words with LIKE's wildcards in this start only.
    static constexpr int searchedTextCharacters = 65536;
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

    // Deletes the rows selected by `where` in one transaction, then the image files they named
    // that no remaining row names.
    void deleteRows(const QString& where, const QList<SQLiteValue>& values);
    static void removeImageFiles(const QStringList& names);

    std::unique_ptr<SQLiteDatabase> m_database;
    mutable std::mutex m_mutex;
};
