#include "LauncherCore/Clipboard/ClipboardTextIndex.h"

#include "LauncherCore/Clipboard/ClipboardLayout.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"

#include <QDebug>

#include <algorithm>

namespace {

// Part `part` of a whole text as the word index holds it. Parts start every indexPartCharacters
// and run indexPartOverlap further; neither end splits a surrogate pair.
QString indexPart(const QString& text, std::int64_t part)
{
    const auto size = text.size();
    qsizetype start = std::min<qsizetype>(part * ClipboardLayout::indexPartCharacters, size);
    qsizetype end = std::min<qsizetype>(start + ClipboardLayout::indexPartCharacters + ClipboardLayout::indexPartOverlap, size);
    if (start < size && text[start].isLowSurrogate())
        ++start;
    if (end < size && text[end].isLowSurrogate())
        ++end;
    return text.mid(start, std::max<qsizetype>(end - start, 0));
}

std::int64_t indexPartCount(const QString& text)
{
    const std::int64_t parts = (text.size() + ClipboardLayout::indexPartCharacters - 1) / ClipboardLayout::indexPartCharacters;
    return std::clamp<std::int64_t>(parts, 1, std::int64_t(1) << ClipboardLayout::indexPartBits);
}

std::int64_t indexPartRow(std::int64_t id, std::int64_t part)
{
    return (id << ClipboardLayout::indexPartBits) | part;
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
        m_cachedTextID = 0;
        m_cachedText = QString();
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
            m_cachedTextID = 0;
            m_cachedText = QString();
            return Step::idle;
        }
        next = rows->first();
        if (next->orphan && next->parts == 0) {
            auto dropped = m_writer.transaction([&] { return deleteWholeText(m_writer, next->id); });
            return dropped ? Step::part : failed(dropped.error());
        }
    }

    // Read outside the lock: a huge text takes a while to read, and writes need not wait for that.
    const QString* text = wholeText(next->id);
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
        const std::int64_t total = indexPartCount(*text);
        std::int64_t parts = current.parts;
        if (parts < total) {
            if (auto run = m_writer.run(QStringLiteral("INSERT INTO item_text_parts_search (rowid, text) VALUES (?, ?)"),
                                           { SQLiteValue::integer(indexPartRow(current.id, parts)),
                                             SQLiteValue::text(indexPart(*text, parts)) });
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

const QString* ClipboardTextIndex::wholeText(std::int64_t id)
{
    if (m_cachedTextID == id)
        return &m_cachedText;
    m_cachedTextID = 0;
    m_cachedText = QString();
    auto text = readWholeText(m_reader, id);
    if (!text || !*text)
        return nullptr;
    m_cachedTextID = id;
    m_cachedText = std::move(**text);
    return &m_cachedText;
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
