#include "LauncherCore/Clipboard/ClipboardTextIndex.h"

#include "LauncherCore/Clipboard/ClipboardLayout.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"

#include <QDebug>
#include <QString>

#include <algorithm>

#include <sqlite3.h>

namespace {

// Whether `bytes` is UTF-8 that the engine's readers turn into text unchanged: well formed (what
// QString::fromUtf8 takes without replacing), and not opening with a byte order mark, which it drops.
bool isPlainUtf8(QByteArrayView bytes)
{
    return !bytes.startsWith("\xEF\xBB\xBF") && bytes.isValidUtf8();
}

// Bytes in the UTF-8 sequence that `lead` opens, in well-formed UTF-8.
qsizetype sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Where each part of a text lies in its well-formed UTF-8 bytes. The parts are those of the text
// as UTF-16 (as the index always cut them): they start every indexPartCharacters units and run
// indexPartOverlap further, and a start or end inside a surrogate pair moves past the pair.
std::vector<ClipboardTextIndex::Range> partRanges(QByteArrayView bytes)
{
    const auto* byte = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype units = 0;
    for (qsizetype at = 0; at < bytes.size(); at += sequenceLength(byte[at]))
        units += sequenceLength(byte[at]) == 4 ? 2 : 1;

    const std::int64_t count = std::clamp<std::int64_t>(
        (units + ClipboardLayout::indexPartCharacters - 1) / ClipboardLayout::indexPartCharacters, 1,
        std::int64_t(1) << ClipboardLayout::indexPartBits);
    // Every part's start and end in units, visited in order of position.
    struct Target {
        qsizetype unit;
        qsizetype part;
        bool isEnd;
    };
    std::vector<Target> targets;
    targets.reserve(static_cast<size_t>(count) * 2);
    for (qsizetype part = 0; part < count; ++part) {
        const qsizetype start = std::min<qsizetype>(part * ClipboardLayout::indexPartCharacters, units);
        const qsizetype end = std::min<qsizetype>(
            start + ClipboardLayout::indexPartCharacters + ClipboardLayout::indexPartOverlap, units);
        targets.push_back({ start, part, false });
        targets.push_back({ end, part, true });
    }
    std::sort(targets.begin(), targets.end(), [](const Target& left, const Target& right) { return left.unit < right.unit; });

    std::vector<ClipboardTextIndex::Range> ranges(static_cast<size_t>(count));
    qsizetype unit = 0;
    qsizetype at = 0;
    for (const Target& target : targets) {
        // The first character boundary at or past the target: past a pair the target falls inside.
        while (unit < target.unit) {
            const qsizetype length = sequenceLength(byte[at]);
            unit += length == 4 ? 2 : 1;
            at += length;
        }
        ClipboardTextIndex::Range& range = ranges[static_cast<size_t>(target.part)];
        (target.isEnd ? range.end : range.start) = at;
    }
    for (ClipboardTextIndex::Range& range : ranges)
        range.end = std::max(range.start, range.end);
    return ranges;
}

std::int64_t indexPartRow(std::int64_t id, std::int64_t part)
{
    return (id << ClipboardLayout::indexPartBits) | part;
}

// The whole text kept for `id`, if there is one, read without the engine holding a copy of it.
std::expected<std::optional<ClipboardTextIndex::WholeText>, SQLiteError> readWholeText(SQLiteDatabase& database,
                                                                                      std::int64_t id)
{
    ClipboardTextBytes bytes;
    auto found = database.readValue("item_texts", "text", id, [&bytes](qsizetype size) {
        bytes = ClipboardTextBytes(size);
        return bytes.data();
    });
    if (!found)
        return std::unexpected(found.error());
    if (!*found)
        return std::optional<ClipboardTextIndex::WholeText>();
    // Bytes another program wrote may not be well-formed: the index holds the text as it reads
    // back, so they are read back once and taken from there.
    if (!isPlainUtf8(bytes.bytes()))
        bytes = ClipboardTextBytes::fromText(QString::fromUtf8(bytes.bytes()));
    if (bytes.isNull())
        return std::unexpected(SQLiteError { QStringLiteral("no memory for the whole text of row %1").arg(id), SQLITE_NOMEM });
    std::vector<ClipboardTextIndex::Range> parts = partRanges(bytes.bytes());
    return std::optional<ClipboardTextIndex::WholeText>(ClipboardTextIndex::WholeText { std::move(bytes), std::move(parts) });
}

SQLiteValue indexPart(const ClipboardTextIndex::WholeText& text, std::int64_t part)
{
    // A count of parts beyond the text's own (a damaged file) names an empty part, as it always did.
    if (part < 0 || part >= static_cast<std::int64_t>(text.parts.size()))
        return SQLiteValue::utf8(QByteArrayView());
    const ClipboardTextIndex::Range range = text.parts[static_cast<size_t>(part)];
    return SQLiteValue::utf8(text.bytes.bytes().sliced(range.start, range.end - range.start));
}

// Takes one part of `id`'s whole text out of the word index, which needs the very text that went in.
std::expected<void, SQLiteError> unindexPart(SQLiteDatabase& database, std::int64_t id,
                                             const ClipboardTextIndex::WholeText& text, std::int64_t part)
{
    return database.run(QStringLiteral("INSERT INTO item_text_parts_search (item_text_parts_search, rowid, text) "
                                       "VALUES ('delete', ?, ?)"),
                        { SQLiteValue::integer(indexPartRow(id, part)), indexPart(text, part) });
}

// Deletes `id`'s whole text and the count of its indexed parts, once none is left in the index.
std::expected<void, SQLiteError> deleteWholeText(SQLiteDatabase& database, std::int64_t id)
{
    if (auto run = database.run(QStringLiteral("DELETE FROM item_texts_indexed WHERE id = ?"), { SQLiteValue::integer(id) });
        !run)
        return run;
    return database.run(QStringLiteral("DELETE FROM item_texts WHERE id = ?"), { SQLiteValue::integer(id) });
}

} // namespace

ClipboardTextIndex::ClipboardTextIndex(SQLiteDatabase& writer, std::mutex& writeLock, SQLiteDatabase& reader)
    : m_writer(writer)
    , m_writeLock(writeLock)
    , m_reader(reader)
{
}

ClipboardTextIndex::Step ClipboardTextIndex::step()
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
        return m_writer.query<Pending>(pendingSQL.arg(where), values, [](const SQLiteRow& row) {
            return Pending { row.integer(0), row.integer(1), row.integer(2), row.integer(3) != 0 };
        });
    };
    const auto failed = [this](const SQLiteError& error) {
        qWarning().noquote() << "Vantrel: could not index the clipboard history's long texts:" << error.message;
        m_cachedText.reset();
        return Step::idle;
    };

    std::optional<Pending> next;
    {
        const std::scoped_lock lock(m_writeLock);
        auto rows = readPending(QStringLiteral("WHERE orphan OR indexed.id IS NULL OR indexed.parts < indexed.total "
                                               "ORDER BY orphan DESC, item_texts.id DESC LIMIT 1"),
                                {});
        if (!rows)
            return failed(rows.error());
        if (rows->isEmpty()) {
            m_cachedText.reset();
            return Step::idle;
        }
        next = rows->first();
        if (next->orphan && next->parts == 0) {
            auto dropped = m_writer.transaction([&] { return deleteWholeText(m_writer, next->id); });
            return dropped ? Step::part : failed(dropped.error());
        }
    }

    // Read outside the lock: a huge text takes a while to read, and writes need not wait for that.
    const WholeText* text = wholeText(next->id);
    const std::scoped_lock lock(m_writeLock);
    // Another write may have moved on meanwhile: go by what the file says now.
    auto now = readPending(QStringLiteral("WHERE item_texts.id = ?"), { SQLiteValue::integer(next->id) });
    if (!now)
        return failed(now.error());
    if (now->isEmpty() || !text)
        return Step::part;
    const Pending current = now->first();
    bool finished = false;
    auto step = m_writer.transaction([&]() -> std::expected<void, SQLiteError> {
        if (current.orphan) {
            // The row went while its text was read, before any part was in: nothing to take out.
            if (current.parts == 0)
                return deleteWholeText(m_writer, current.id);
            const std::int64_t part = current.parts - 1;
            if (auto run = unindexPart(m_writer, current.id, *text, part); !run)
                return run;
            return m_writer.run(QStringLiteral("UPDATE item_texts_indexed SET parts = ? WHERE id = ?"),
                                   { SQLiteValue::integer(part), SQLiteValue::integer(current.id) });
        }
        const auto total = static_cast<std::int64_t>(text->parts.size());
        std::int64_t parts = current.parts;
        if (parts < total) {
            if (auto run = m_writer.run(QStringLiteral("INSERT INTO item_text_parts_search (rowid, text) VALUES (?, ?)"),
                                           { SQLiteValue::integer(indexPartRow(current.id, parts)),
                                             indexPart(*text, parts) });
                !run)
                return run;
            ++parts;
            finished = parts == total;
        }
        return m_writer.run(QStringLiteral("INSERT OR REPLACE INTO item_texts_indexed (id, parts, total) VALUES (?, ?, ?)"),
                               { SQLiteValue::integer(current.id), SQLiteValue::integer(parts),
                                 SQLiteValue::integer(total) });
    });
    if (!step)
        return failed(step.error());
    return finished ? Step::textIndexed : Step::part;
}

const ClipboardTextIndex::WholeText* ClipboardTextIndex::wholeText(std::int64_t id)
{
    if (m_cachedText && m_cachedTextID == id)
        return &*m_cachedText;
    // The text before goes first: two huge texts are never held at once.
    m_cachedText.reset();
    auto text = readWholeText(m_reader, id);
    if (!text || !*text)
        return nullptr;
    m_cachedTextID = id;
    m_cachedText = std::move(**text);
    return &*m_cachedText;
}

std::expected<void, SQLiteError> ClipboardTextIndex::drop(std::int64_t id)
{
    auto text = readWholeText(m_writer, id);
    if (!text)
        return std::unexpected(text.error());
    if (!*text)
        return {};
    auto parts = m_writer.query<std::int64_t>(QStringLiteral("SELECT parts FROM item_texts_indexed WHERE id = ?"),
                                                 { SQLiteValue::integer(id) },
                                                 [](const SQLiteRow& row) { return row.integer(0); });
    if (!parts)
        return std::unexpected(parts.error());
    return m_writer.transaction([&]() -> std::expected<void, SQLiteError> {
        for (std::int64_t part = 0; part < parts->value(0, 0); ++part) {
            if (auto run = unindexPart(m_writer, id, **text, part); !run)
                return run;
        }
        return deleteWholeText(m_writer, id);
    });
}
