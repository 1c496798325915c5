/*
 * Tests the search over scan records from the query text to the ranked answer. A StorageSearchPlan
 * is parsed from the text, filters and scores records, and BoundedSearchResults keeps the best of
 * them up to a limit. StorageSearchIndex is meant only to save work, so its answers are compared
 * with those from scoring each record, and a decoded snapshot with the one it was made from. The
 * random data comes from fixed seeds, so a failure can be repeated.
 */
#include "VantrelCore/Storage/BoundedSearchResults.h"
#include "VantrelCore/Storage/ScanSnapshot.h"
#include "VantrelCore/Storage/SnapshotPayload.h"
#include "VantrelCore/Storage/StorageSearchIndex.h"
#include "VantrelCore/Storage/StoragePath.h"
#include "VantrelCore/Storage/StorageSearchPlan.h"

#include "support/ScopedDefaultLocale.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// A fixed moment instead of the clock, so the date bounds that plan() works out can be compared
// exactly.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

FileRecord item(const QString& path, qint64 bytes = 4096, FileKind kind = FileKind::file,
    std::optional<QDateTime> modified = now.addDays(-1))
{
    FileRecord r;
    r.id = QUuid::createUuid();
    r.path = path;
    r.parentPath = StoragePath::parent(path);
    r.name = StoragePath::lastComponent(path);
    r.kind = kind;
    r.allocatedBytes = r.aggregateAllocatedBytes = bytes;
    // Only files and packages get an extension; a folder called x.pdf must not answer to ext:pdf.
    r.fileExtension = kind == FileKind::file || kind == FileKind::package ? StoragePath::extension(r.name) : QString();
    r.isHidden = r.name.startsWith(u'.');
    r.modifiedAt = modified;
    return r;
}

// Bounds given by the caller stand beside those in the text, and the tests check how the two
// combine.
StorageSearchPlan plan(const QString& text, qint64 minimum = 0, std::optional<QDateTime> after = std::nullopt)
{
    return StorageSearchPlan(SearchQuery { text, minimum, {}, after }, now);
}

QStringList names(const QList<FileRecord>& records)
{
    QStringList result;
    for (const FileRecord& r : records)
        result.append(r.name);
    return result;
}

ScanSnapshot snapshotOf(QList<FileRecord> records)
{
    return ScanSnapshot(QUuid::createUuid(), ScanScope("/home/ann"), now, now, std::move(records), {});
}

} // namespace

TEST(StorageSearchPlanTest, ParsesTheQueryLanguage)
{
    EXPECT_EQ(StorageSearchPlan::tokenize(u"\"annual report\" 2023  x"), QStringList({ "annual report", "2023", "x" }));
    // A quote that is never closed runs to the end of the text, so the words after it form one
    // term.
    EXPECT_EQ(StorageSearchPlan::tokenize(u"a \"b c"), QStringList({ "a", "b c" }));

    const StorageSearchPlan empty = plan("", 7);
    EXPECT_TRUE(empty.terms.isEmpty());
    EXPECT_EQ(empty.minimumBytes, 7);
    EXPECT_FALSE(empty.maximumBytes);

    // A keyword turns into a filter and does not stay behind as a term, or only names containing
    // the word "photos" would match.
    EXPECT_EQ(plan("photos").extensions.size(), 11);
    EXPECT_TRUE(plan("photos").terms.isEmpty());
    // Units count in thousands, so 1.5gb is 1,500,000,000 bytes, and upper or lower case makes no
    // difference.
    EXPECT_EQ(plan(">1.5gb <2gb").minimumBytes, 1'500'000'000);
    EXPECT_EQ(plan(">1.5GB <2gb").maximumBytes, 2'000'000'000);
    EXPECT_EQ(plan("big >2gb").minimumBytes, 2'000'000'000);
    // Where a bound is given twice, the stricter one holds: the smaller of two maxima.
    EXPECT_EQ(plan("<5mb <1mb").maximumBytes, 1'000'000);
    EXPECT_EQ(plan(">0.5kb").minimumBytes, 500);
    EXPECT_EQ(plan("huge").minimumBytes, 1'000'000'000);
    // What does not parse as a size stays a search word with its sign: no number, an unknown unit
    // such as "5g", or a negative number.
    EXPECT_EQ(plan("> >abc >5g >-5mb").terms, QStringList({ ">", ">abc", ">5g", ">-5mb" }));
    EXPECT_TRUE(plan("type:foo type:").kinds.isEmpty());
    EXPECT_EQ(plan("TYPE:Apps").kinds, QSet<FileKind>({ FileKind::package }));
    // Kinds add up, whether they come from a keyword or from type:, so either one matches.
    EXPECT_EQ(plan("folders type:links").kinds, QSet<FileKind>({ FileKind::directory, FileKind::symbolicLink }));
    // The leading dot and the case are dropped. From "..." nothing is left, and no empty extension
    // is added, which would match items without one.
    EXPECT_EQ(plan("ext:.PDF ext:...").extensions, QSet<QString>({ "pdf" }));
    EXPECT_TRUE(plan("in:").pathTerms.isEmpty());
    EXPECT_EQ(plan("in:Projects downloads dev").pathTerms,
        QStringList({ "projects", "downloads", StorageSearchPlan::developerStorageMarker }));
    EXPECT_TRUE(plan("hidden").hiddenOnly);
    EXPECT_EQ(plan("Résumé 2024").terms, QStringList({ "resume", "2024" }));
    // The bound is 365 days of 86,400 seconds back; the one for "recent" below is 30 days, or
    // 2,592,000 seconds.
    EXPECT_EQ(plan("old").modifiedBefore, now.addSecs(-31'536'000));
    // "recent" moves an earlier bound forward and keeps a later one.
    EXPECT_EQ(plan("recent", 0, now.addDays(-90)).modifiedAfter, now.addSecs(-2'592'000));
    EXPECT_EQ(plan("recent", 0, now.addDays(-2)).modifiedAfter, now.addDays(-2));
}

TEST(StorageSearchPlanTest, ByteCounts)
{
    // A number without a unit counts bytes, and fractions of a byte are cut off, so 0.9b gives 0.
    // The unit must follow directly, which rules out "1 kb". The last case is just above the
    // largest signed 64-bit number, 9,223,372,036,854,775,807.
    const struct {
        const char* text;
        std::optional<qint64> bytes;
    } cases[] = {
        { "1.5gb", 1'500'000'000 }, { "2048", 2048 }, { "1tb", 1'000'000'000'000 }, { "3b", 3 }, { "0.9b", 0 },
        { "10mb", 10'000'000 }, { "", std::nullopt }, { "gb", std::nullopt }, { "-1kb", std::nullopt },
        { "5g", std::nullopt }, { "1 kb", std::nullopt },
        // Counts that cannot be held are not sizes at all.
        { "99999999999tb", std::nullopt }, { "1e30gb", std::nullopt }, { "infkb", std::nullopt }, { "nan", std::nullopt },
        { "9300000000000000000", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorageSearchPlan::parseByteCount(QString::fromUtf8(c.text)), c.bytes) << c.text;
    // A size too large to hold becomes a search word and sets no minimum, rather than a bound that
    // has wrapped around.
    EXPECT_EQ(plan(">99999999999tb").terms, QStringList({ ">99999999999tb" }));
    EXPECT_EQ(plan(">99999999999tb").minimumBytes, 0);
}

TEST(StorageSearchPlanTest, FoldingOfAccentsAndTurkish)
{
    EXPECT_EQ(StorageSearchPlan::fold(u"Café RÉSUMÉ"), "cafe resume");
    EXPECT_EQ(StorageSearchPlan::fold(u"Ångström"), "angstrom");
    const QLocale saved;
    // Puts the default locale back on every way out of the test, as it is shared by the whole
    // process and other tests would otherwise run in Turkish.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Dotted capital I folds to i; the dotless ı stays its own letter.
    EXPECT_EQ(StorageSearchPlan::fold(u"İSTANBUL"), StorageSearchPlan::fold(u"istanbul"));
}

TEST(StorageSearchPlanTest, EditDistance)
{
    // No value means that the distance is above the limit. Two swapped neighbours count as two
    // edits, so abcd and abdc are 2 apart. For abcdefgh and abc the lengths alone differ by 5,
    // which already exceeds the limit of 2.
    const struct {
        const char16_t* a;
        const char16_t* b;
        int limit;
        std::optional<int> distance;
    } cases[] = {
        { u"raport", u"report", 1, 1 }, { u"report", u"report", 0, 0 }, { u"", u"abc", 3, 3 }, { u"", u"abc", 2, std::nullopt },
        { u"kitten", u"sitting", 2, std::nullopt }, { u"kitten", u"sitting", 3, 3 }, { u"abcd", u"abdc", 2, 2 },
        { u"abcdefgh", u"abc", 2, std::nullopt }, { u"flaw", u"lawn", 2, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorageSearchPlan::boundedEditDistance(QStringView(c.a), QStringView(c.b), c.limit), c.distance)
            << QString::fromUtf16(c.a).toStdString() << " " << QString::fromUtf16(c.b).toStdString();
    // Splits at the hyphen but not at the dot, so the extension stays with the last word.
    EXPECT_EQ(StorageSearchPlan::words(u"my-report.pdf"), QList<QStringView>({ u"my", u"report.pdf" }));
}

TEST(StorageSearchPlanTest, ScoresNamesPhrasesAndTypos)
{
    const FileRecord report = item("/home/ann/Work/report 2023.pdf");
    // These are exact scores, so changing a weight means changing them here. They fix the order of
    // match quality: the start of a name (410, 205) beats its middle (150), then a match in the
    // path alone (60), then a misspelling (38). One term that matches nothing rules the record out
    // even if another matches, and an empty query gives 1 so that it lists everything.
    const struct {
        const char* query;
        const FileRecord record;
        std::optional<int> score;
    } cases[] = {
        { "report", item("/home/ann/report.pdf"), 410 },
        { "port", item("/home/ann/report.pdf"), 150 },
        { "\"annual report\"", item("/home/ann/annual report.pdf"), 410 },
        { "raport", report, 38 },
        { "rep", report, 205 },
        { "xyz", report, std::nullopt },
        { "report xyz", report, std::nullopt },
        { "work", report, 60 }, // path contains it, and the phrase bonus for the path
        { "Résumé", item("/home/ann/résumé.pdf"), 410 },
        { "resume", item("/home/ann/RÉSUMÉ.PDF"), 410 },
        { "", report, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan(c.query).score(c.record), c.score) << c.query << " " << c.record.path.toStdString();
}

TEST(StorageSearchTest, FiltersAndRanking)
{
    // The two largest files differ by a single byte, to show on which side of a 2gb bound each
    // falls.
    const ScanSnapshot snapshot = snapshotOf({
        item("/home/ann/a.jpg", 100),
        item("/home/ann/b.PNG", 300),
        item("/home/ann/c.txt", 200),
        item("/home/ann/big", 1'500'000'000, FileKind::directory),
        item("/home/ann/bigger.iso", 2'000'000'000),
        item("/home/ann/huge.iso", 2'000'000'001),
        item("/home/ann/code/node_modules/x.js", 50),
        item("/home/ann/undated.txt", 10, FileKind::file, std::nullopt),
        item("/home/ann/ancient.txt", 10, FileKind::file, now.addYears(-3)),
        item("/home/ann/.hidden", 10),
    });
    const auto search = [&](const QString& text, qsizetype limit = 50) { return names(snapshot.search(SearchQuery { text }, limit)); };
    // Without terms the records score alike, so size decides the order.
    EXPECT_EQ(search("", 3), QStringList({ "huge.iso", "bigger.iso", "big" }));
    EXPECT_TRUE(search("anything", 0).isEmpty());
    EXPECT_TRUE(search("", -1).isEmpty());
    EXPECT_EQ(search("photos"), QStringList({ "b.PNG", "a.jpg" }));
    // Both bounds include their own value: exactly 1,500,000,000 and 2,000,000,000 bytes are
    // found, while huge.iso is one byte too large.
    EXPECT_EQ(search(">1.5gb <2gb"), QStringList({ "bigger.iso", "big" }));
    // The name x.js says nothing about development; the record is found by the folder node_modules
    // in its path.
    EXPECT_EQ(search("dev"), QStringList({ "x.js" }));
    EXPECT_FALSE(search("recent").contains("undated.txt"));
    EXPECT_FALSE(search("recent").contains("ancient.txt"));
    // The undated file is missing here as it is for "recent": without a date, an item passes
    // neither bound.
    EXPECT_EQ(search("old"), QStringList({ "ancient.txt" }));
    EXPECT_EQ(search("hidden"), QStringList({ ".hidden" }));
    EXPECT_EQ(search("folder"), QStringList({ "big" }));
}

TEST(StorageSearchTest, TiesGoByNameInTheFileBrowsersOrder)
{
    // Sizes and dates are equal throughout, so only the name is left to decide, and the records
    // are listed out of order on purpose.
    const ScanSnapshot snapshot = snapshotOf({ item("/x/b"), item("/x/a"), item("/x/c"), item("/x/Report 10.pdf"),
        item("/x/report 9.pdf") });
    for (const QLocale& locale : orderingLocales()) {
        const ScopedDefaultLocale scoped(locale);
        EXPECT_EQ(names(snapshot.search(SearchQuery { "type:file" }, 2)), QStringList({ "a", "b" }));
        // Numbers compare by value and case is ignored. By plain character codes "Report 10" would
        // come first, both for its capital R and because 1 sorts before 9.
        EXPECT_EQ(names(snapshot.search(SearchQuery { "report" }, 5)), QStringList({ "report 9.pdf", "Report 10.pdf" }))
            << locale.name().toStdString();
    }
}

TEST(StorageSearchTest, BoundedHeapKeepsWhatAFullSortKeeps)
{
    QRandomGenerator random(2024);
    QList<FileRecord> records;
    QList<int> scores;
    for (int i = 0; i < 3000; ++i) {
        // Few different names, sizes and scores among 3000 records make ties common, so each step
        // of the comparison gets to decide.
        records.append(item(QStringLiteral("/r/n%1").arg(random.bounded(400)), random.bounded(5) * 1000));
        scores.append(random.bounded(6));
    }
    // sortedRecords() returns records without their scores, so these are looked up again by id.
    QHash<QUuid, int> scoreById;
    for (qsizetype i = 0; i < records.size(); ++i)
        scoreById.insert(records[i].id, scores[i]);
    // Covers one below the number of records, exactly that number, and more than there are.
    for (const qsizetype limit : { 1, 7, 50, 2999, 3000, 5000 }) {
        BoundedSearchResults bounded(limit);
        for (qsizetype i = 0; i < records.size(); ++i)
            bounded.insert(records[i], scores[i]);
        QList<BoundedSearchResults::Match> all;
        for (qsizetype i = 0; i < records.size(); ++i)
            all.append({ &records[i], scores[i] });
        // Sorts by the comparison that the bounded list itself uses. The test therefore shows that
        // the right matches are kept, not that the order is a sensible one.
        std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return bounded.isBetter(a, b); });
        // The smaller value matters for a limit of 5000, where resize() would otherwise append
        // empty matches.
        all.resize(std::min<qsizetype>(limit, all.size()));
        const QList<FileRecord> kept = bounded.sortedRecords();
        ASSERT_EQ(kept.size(), all.size()) << limit;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // Equal matches may come in either order; the rank itself must hold as good a match.
            EXPECT_EQ(scoreById.value(kept[i].id), all[i].score) << limit << " " << i;
            EXPECT_EQ(kept[i].displayBytes(), all[i].record->displayBytes()) << limit << " " << i;
            EXPECT_EQ(kept[i].name, all[i].record->name) << limit << " " << i;
        }
    }
}

namespace {

// Records of many shapes: accents, Turkish letters, words joined by "-" and "_", hidden names,
// folders, undated items, the top folder, and the odd records only hand-made or decoded data
// have (no parent, a parent that is not the path's folder, a name that is not the path's last part).
QList<FileRecord> variedRecords(int count)
{
    // Each draw below moves the generator on, so adding or reordering one changes the records that
    // follow.
    QRandomGenerator random(16);
    const QStringList folders = { "/home/ann", "/home/ann/Projects/app", "/home/ann/Projects/app/node_modules/left-pad",
        "/home/ann/Downloads", "/home/ann/Résumés", "/home/ann/.cache/thumbnails", "/", "/home/ann/ÇAY/İstanbul" };
    const QStringList words = { "report", "Report", "invoice", "annual", "résumé", "RESUME", "holiday", "photo", "draft",
        "2023", "rapport", "my-report", "ınvoice", "notes" };
    const QStringList extensions = { "pdf", "jpg", "PNG", "txt", "", "tar.gz", "md" };
    QList<FileRecord> records;
    for (int i = 0; i < count; ++i) {
        const QString& folder = folders[random.bounded(folders.size())];
        QString name = words[random.bounded(words.size())];
        if (random.bounded(2))
            name += (random.bounded(3) ? u' ' : u'_') + words[random.bounded(words.size())];
        if (random.bounded(4) == 0)
            name.prepend(u'.');
        const QString& extension = extensions[random.bounded(extensions.size())];
        if (!extension.isEmpty())
            name += u'.' + extension;
        const FileKind kind = random.bounded(5) == 0 ? FileKind::directory : FileKind::file;
        // About one item in ten has no date. The others go back up to 800 days, which puts them on
        // both sides of the 30-day and 365-day bounds.
        const std::optional<QDateTime> modified = random.bounded(10) == 0
            ? std::nullopt
            : std::optional(now.addSecs(-qint64(random.bounded(800)) * 86'400 + random.bounded(86'400)));
        // The top folder already ends in a slash, so it is joined without a second one. Sizes are
        // steps of 700,000 bytes plus a little, which leaves items below 1mb, between 1mb and
        // 1.5mb, and above.
        FileRecord r = item(folder == u"/" ? u'/' + name : folder + u'/' + name,
            qint64(random.bounded(8)) * 700'000 + random.bounded(3) * 4096, kind, modified);
        records.append(std::move(r));
    }
    // Three odd records follow the random ones: one without a parent, one whose parent is not its
    // path's folder, and one whose name differs from its path.
    records.append(item("/home/ann"));
    records.last().parentPath.reset();
    records.append(item("/elsewhere/report.pdf"));
    records.last().parentPath = QStringLiteral("/home/ann");
    records.append(item("/home/ann/x.pdf"));
    records.last().name = QStringLiteral("annual report.pdf");
    return records;
}

// Besides ordinary words and filters there are terms of one or two characters, misspellings such
// as "invoise", bare separators, and terms that cross a slash such as "s/rep", where an index
// could most easily pass over a record that does match.
const QStringList variedQueries = { "", "report", "rep", "raport", "invoise", "annual report", "\"annual report\"",
    "report xyz", "ext:pdf", "photos report", ">1mb", "<1.5mb draft", "recent", "old notes", "dev", "in:projects",
    "in:ann/pro", "ann/projects", "s/rep", "résumé", "resume", "hidden", "type:folder report", "downloads",
    "Çay", "istanbul", "2023", "t_h", "xyz", "holidy", "invoicee", "e", "r", "re", "rt", "po", "ı", "2", ".", "-",
    "my", "_n", "e in:app", "o ext:txt", "ra 20" };

QStringList paths(const QList<FileRecord>& records)
{
    QStringList result;
    for (const FileRecord& r : records)
        result.append(r.path);
    return result;
}

} // namespace

// The snapshot's search index passes over most records without scoring them; whatever it
// passes over, the answer must be the one scoring every record gives, however many parts the
// index was made in.
TEST(StorageSearchTest, IndexAnswersAsScoringEveryRecord)
{
    const QList<FileRecord> records = variedRecords(4000);
    // A part size of 97 splits the 4003 records into 42 parts, the last with only 26, so matches
    // must be merged across many borders.
    for (const qsizetype partSize : { StorageSearchIndex::recordsPerPart, qsizetype(97) }) {
        const StorageSearchIndex index(records, partSize);
        for (const QString& text : variedQueries) {
            for (const qsizetype limit : { 1, 5, 60, 5000 }) {
                const StorageSearchPlan queryPlan = plan(text);
                // The reference ranks through the same bounded list as the index, so a difference
                // points to a record wrongly passed over or wrongly added.
                BoundedSearchResults everyRecord(limit);
                for (const FileRecord& r : records) {
                    if (const std::optional<int> score = queryPlan.score(r))
                        everyRecord.insert(r, *score);
                }
                EXPECT_EQ(paths(index.search(records, queryPlan, limit)), paths(everyRecord.sortedRecords()))
                    << text.toStdString() << " limit " << limit << " parts of " << partSize;
            }
        }
    }
}

// A loaded snapshot comes with its index made while its runs of records were read, in parts of
// its own; it must answer as the same records indexed on their first search.
TEST(StorageSearchTest, LoadedSnapshotAnswersAsOneIndexedOnFirstSearch)
{
    // More than three parts' worth of records, so the index needs several parts.
    QList<FileRecord> records = variedRecords(3 * StorageSearchIndex::recordsPerPart + 500);
    // The stored form refuses a parent that is not the path's folder.
    records.removeIf([](const FileRecord& r) { return r.parentPath && *r.parentPath != StoragePath::parent(r.path); });
    // Built from the same filtered list that is encoded, so both snapshots hold the same records
    // in the same order.
    const ScanSnapshot made = snapshotOf(records);
    const auto loaded = SnapshotPayload::decode(SnapshotPayload::encode(made));
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    for (const QString& text : variedQueries) {
        for (const qsizetype limit : { 3, 200 }) {
            // Adds a date bound to each text, so the search also has to combine it with bounds
            // that the text brings along, as "recent" and "old notes" do.
            const SearchQuery query { text, 0, {}, now.addDays(-400) };
            EXPECT_EQ(paths(loaded->search(query, limit)), paths(made.search(query, limit)))
                << text.toStdString() << " limit " << limit;
        }
    }
}
