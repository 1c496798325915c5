#include "LauncherCore/Clipboard/ClipboardSearch.h"

#include "LauncherCore/Clipboard/ClipboardLayout.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

namespace ClipboardSearch {
namespace {

using ClipboardLayout::leadingCharacters;

// One character more than a listing keeps tells whether the text goes on; the engine loads a
// column once per use, so a huge text is read once.
// Columns name their table, as the word index beside it has columns of the same names.
const QString listingColumnList = QStringLiteral("items.id, items.kind, substr(items.text, 1, %1), items.image_path, "
                                                 "items.source_app, items.source_bundle, items.copied_at, items.pinned, "
                                                 "items.moved")
                                      .arg(ClipboardLayout::listingTextCharacters + 1);
const QString listingColumns = QStringLiteral("SELECT ") + listingColumnList + QStringLiteral(" FROM items");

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
QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), Qt::UTC);
}


} // namespace

QList<ClipboardItem> items(SQLiteDatabase& reader, const QString& query, int limit)
{
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without huge rows, no row's test looks at the whole-text index.
    const auto wholeTexts = words.isEmpty()
        ? std::expected<QList<bool>, SQLiteError>()
        : reader.query<bool>(QStringLiteral("SELECT EXISTS (SELECT 1 FROM item_texts)"), {},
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
                              .arg(ClipboardLayout::indexPartBits));
        wordValues.append(SQLiteValue::text(phrase(word)));
    }
    const QString wordCondition = conditions.join(QStringLiteral(" AND "));

    // A row as read, with the two values the listing is ordered by and whether it was copied out
    // of the order of ids.
    struct Ranked {
        ClipboardItem item;
        std::int64_t pinned = 0;
        double copiedAt = 0;
        bool moved = true;
    };
    // Rows are handed over as they arrive so that a failing step still yields what was read.
    const auto each = [&](const QString& sql, QList<SQLiteValue> values, int count,
                          const std::function<void(Ranked&&)>& take) {
        values.append(SQLiteValue::integer(count));
        const auto outcome = reader.query<bool>(sql, values, [&take](const SQLiteRow& row) {
            auto [text, isCut] = leadingCharacters(row.text(2).value_or(QString()), ClipboardLayout::listingTextCharacters);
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
                          row.integer(7), row.real(6), row.integer(8) != 0 });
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
    // 1. the newest windowRows rows, walked in listing order;
    const auto boundary = reader.query<Ranked>(
        QStringLiteral("SELECT pinned, copied_at FROM items ORDER BY pinned DESC, copied_at DESC LIMIT 1 OFFSET ?"),
        { SQLiteValue::integer(windowRows - 1) },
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
    // The earliest time among the rows read here that lie in copying order: no such row of a
    // lower id was copied later.
    std::optional<double> inOrderFloor;
    const auto takeIndexed = [&](Ranked&& row) {
        ++indexed;
        lowestID = row.item.id;
        if (!row.moved)
            inOrderFloor = std::min(row.copiedAt, inOrderFloor.value_or(row.copiedAt));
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
    const auto newest = reader.query<std::int64_t>(QStringLiteral("SELECT max(id) FROM items"), {},
                                                        [](const SQLiteRow& row) { return row.integer(0); });
    if (!newest || newest->isEmpty())
        return finish();
    if (newest->first() - lowestID > idSpan) {
        const auto candidates = reader.query<std::int64_t>(
            QStringLiteral("SELECT (SELECT count(*) FROM (SELECT rowid FROM items_search WHERE items_search MATCH ? "
                           "LIMIT ?)) + (SELECT count(*) FROM items_long)"),
            { SQLiteValue::text(match), SQLiteValue::integer(candidateLimit) },
            [](const SQLiteRow& row) { return row.integer(0); });
        if (!candidates || candidates->isEmpty())
            return finish();
        if (candidates->first() < candidateLimit) {
            results.clear();
            read(listingColumns
                     + QStringLiteral(" WHERE (items.id IN (SELECT rowid FROM items_search WHERE items_search MATCH ?) "
                                      "OR items.id IN (SELECT id FROM items_long)) AND ")
                     + wordCondition + listingOrder,
                 QList<SQLiteValue> { SQLiteValue::text(match) } + wordValues, limit);
            return results;
        }
    }

    // 4. the rows below the lowest id read that rank above the page's last row. When every pinned
    //    row lies in the window and a row read above in copying order ranks below the page's last,
    //    only rows copied out of order can, and they have an index of their own. Otherwise the id
    //    test comes first and reads only the listing-order index, so rows above that id are passed
    //    over unread.
    std::sort(found.begin(), found.end(), listingLess);
    const Ranked& last = found[wanted - 1];
    const bool onlyMoved = boundary->first().pinned == 0 && inOrderFloor && *inOrderFloor < last.copiedAt;
    each(listingColumns
             + (onlyMoved ? QStringLiteral(" INDEXED BY items_moved WHERE moved = 1 AND ") : QStringLiteral(" WHERE "))
             + QStringLiteral("+items.id < ? AND (pinned, copied_at) < (?, ?) AND (pinned, copied_at) >= (?, ?) AND ")
             + wordCondition + listingOrder,
         QList<SQLiteValue> { SQLiteValue::integer(lowestID) } + window
             + QList<SQLiteValue> { SQLiteValue::integer(last.pinned), SQLiteValue::real(last.copiedAt) } + wordValues,
         wanted, take);
    return finish();
}

} // namespace ClipboardSearch
