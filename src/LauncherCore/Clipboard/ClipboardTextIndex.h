#pragma once

#include "LauncherCore/Clipboard/ClipboardTextBytes.h"
#include "LauncherCore/Storage/SQLiteError.h"

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <vector>

class SQLiteDatabase;

// The word index of the history's long texts, made a part at a time (and, once a text's row is
// gone, taken apart the same way) so that no write waits long behind it.
class ClipboardTextIndex {
public:
    // Writes go through `writer` under `writeLock`; a whole text is read through `reader`, the
    // indexer's own connection, outside the lock.
    ClipboardTextIndex(SQLiteDatabase& writer, std::mutex& writeLock, SQLiteDatabase& reader);

    enum class Step {
        // Nothing is left to do.
        idle,
        // A part was indexed or taken out of the index; searches need not see it yet.
        part,
        // The last part of a text went in: its words are now found past the start its row keeps.
        textIndexed,
    };
    // One part indexed or taken out of the index.
    Step step();
    // Takes `id`'s indexed parts out of the word index and deletes its whole text; with the lock held.
    std::expected<void, SQLiteError> drop(std::int64_t id);

    // Bytes from `start` up to `end`.
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    // A whole text as the index reads it: its UTF-8 bytes, and where each of its parts lies in them.
    struct WholeText {
        ClipboardTextBytes bytes;
        std::vector<Range> parts;
    };

private:
    // The whole text of `id`, read once for all of its parts.
    const WholeText* wholeText(std::int64_t id);

    SQLiteDatabase& m_writer;
    std::mutex& m_writeLock;
    SQLiteDatabase& m_reader;
    std::int64_t m_cachedTextID = 0;
    std::optional<WholeText> m_cachedText;
};
