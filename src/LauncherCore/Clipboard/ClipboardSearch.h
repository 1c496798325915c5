#pragma once

#include "LauncherCore/Clipboard/ClipboardItem.h"

#include <QList>
#include <QString>

#include <cstdint>

class SQLiteDatabase;

// The statements of the history's listing and search, and the way a search takes through them.
namespace ClipboardSearch {

// A search first walks this many of the newest rows in listing order and stops there once its
// page is full: a word most rows hold costs no more than that walk.
inline constexpr int windowRows = 2000;
// Past the window, the word index names the rows holding the word newest first. When the page's
// rows reach back more than this many ids, the listing is not walked that far back if the index
// names fewer than candidateLimit rows in all: those rows are read and ordered instead.
inline constexpr std::int64_t idSpan = 50000;
inline constexpr int candidateLimit = 4000;

// Pinned first, then newest first, at most `limit` rows; every space-separated word of `query`
// in the text or the source application's name. A failure gives the rows read so far.
QList<ClipboardItem> items(SQLiteDatabase& reader, const QString& query, int limit);

} // namespace ClipboardSearch
