/*
 * Checks how typed text becomes a FileQuery and what is made of it afterwards. Parsing takes size,
 * date and kind phrases out of the text and keeps the remaining words as name terms; the tests
 * compare the resulting fields, then the predicate and summary strings built from them. A fixed
 * moment and an explicit time zone are passed to parse, so the expected dates do not depend on the
 * day of the run. The closing tests cover byte counts as text, in decimal units for files and
 * binary units for memory.
 */
#include "LauncherCore/FileQuery/ByteCountFormatter.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "LauncherCore/FileQuery/FileQuery.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Kind = FileQuery::Kind;
using Sort = FileQuery::SortOrder;

const QTimeZone utc = QTimeZone::utc();
// Date phrases in the tables are counted from this instant: "today" starts at midnight on 10
// March, "last week" seven days earlier on 3 March.
const QDateTime now(QDate(2025, 3, 10), QTime(15, 30), Qt::UTC);
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

QDateTime midnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC);
}

// Text for failure messages. Optional fields appear only when set, so an absent bound can be told
// from a bound of 0.
std::string describe(const FileQuery& q)
{
    QStringList parts;
    parts << "terms=[" + q.nameTerms.join(u',') + "]";
    if (q.minBytes)
        parts << QStringLiteral("min=%1").arg(*q.minBytes);
    if (q.maxBytes)
        parts << QStringLiteral("max=%1").arg(*q.maxBytes);
    if (q.kind)
        parts << "kind=" + toString(*q.kind);
    if (q.modifiedAfter)
        parts << "after=" + q.modifiedAfter->toString(Qt::ISODate);
    if (q.modifiedBefore)
        parts << "before=" + q.modifiedBefore->toString(Qt::ISODate);
    parts << (q.sort == Sort::largest ? "largest" : "newest");
    return parts.join(u' ').toStdString();
}

// The order follows the members of FileQuery, which is filled as an aggregate. min and max share a
// type, as do after and before, so swapped arguments would still compile.
FileQuery expected(QStringList terms, std::optional<qint64> min, std::optional<qint64> max, std::optional<Kind> kind,
                   std::optional<QDateTime> after, std::optional<QDateTime> before, Sort sort)
{
    return FileQuery { std::move(terms), min, max, kind, after, before, sort };
}

} // namespace

TEST(FileQueryTest, ParsesTypedQueries)
{
    const auto none = std::nullopt;
    struct Case {
        QString text;
        FileQuery query;
    };
    // Sizes are decimal, so "2 mb" is 2,000,000. A lower bound switches the order to largest,
    // while an upper bound alone leaves newest. "big" stands for 100,000,000 bytes but gives way
    // to a spoken size, as in "large over 5 gb". A number without a comparison, as in "5 mb",
    // stays a name term, and so does "today" once "last week" has set the date. Sizes beyond the
    // integer range are capped at int64Max instead of wrapping round.
    const Case cases[] = {
        { "pdfs over 2 mb from last week", expected({}, 2'000'000, none, Kind::pdf, midnight(2025, 3, 3), none, Sort::largest) },
        { "big", expected({}, 100'000'000, none, none, none, none, Sort::largest) },
        { "large over 5 gb", expected({}, 5'000'000'000, none, none, none, none, Sort::largest) },
        { "under 1.5 gb", expected({}, none, 1'500'000'000, none, none, none, Sort::newest) },
        { "over 10 mb over 20 mb", expected({}, 20'000'000, none, none, none, none, Sort::largest) },
        { "over 10 mb and under 1 gb", expected({}, 10'000'000, 1'000'000'000, none, none, none, Sort::largest) },
        { "over 1,000 kb", expected({}, 1'000'000, none, none, none, none, Sort::largest) },
        { ">= 2mb", expected({}, 2'000'000, none, none, none, none, Sort::largest) },
        { "<= 3 gb", expected({}, none, 3'000'000'000, none, none, none, Sort::newest) },
        { "at most 10 kb", expected({}, none, 10'000, none, none, none, Sort::newest) },
        { "5 mb", expected({ "5", "mb" }, none, none, none, none, none, Sort::newest) },
        { "over 99999999999999 tb", expected({}, int64Max, none, none, none, none, Sort::largest) },
        { "over 1" + QString(400, u'0') + " b", expected({}, int64Max, none, none, none, none, Sort::largest) },
        { "under 9223372036854775807 b", expected({}, none, int64Max, none, none, none, Sort::newest) },
        { "yesterday", expected({}, none, none, none, midnight(2025, 3, 9), midnight(2025, 3, 10), Sort::newest) },
        { "today", expected({}, none, none, none, midnight(2025, 3, 10), none, Sort::newest) },
        { "last 3 days", expected({}, none, none, none, midnight(2025, 3, 7), none, Sort::newest) },
        { "past 1 day", expected({}, none, none, none, midnight(2025, 3, 9), none, Sort::newest) },
        { "last week today", expected({ "today" }, none, none, none, midnight(2025, 3, 3), none, Sort::newest) },
        { "this month", expected({}, none, none, none, midnight(2025, 2, 10), none, Sort::newest) },
        { "last year", expected({}, none, none, none, midnight(2024, 3, 10), none, Sort::newest) },
        // A day count beyond the integer range sets no date but is still taken out.
        { "last 99999999999999999999 days", expected({}, none, none, none, none, none, Sort::newest) },
        // A day count the calendar cannot reach sets no date either.
        { "last 9000000000000000000 days", expected({}, none, none, none, none, none, Sort::newest) },
        { "large folders", expected({}, 100'000'000, none, Kind::folder, none, none, Sort::largest) },
        { "show me all my files", expected({}, none, none, none, none, none, Sort::newest) },
        { "Invoice 2024", expected({ "invoice", "2024" }, none, none, none, none, none, Sort::newest) },
        { "report*.pdf", expected({ "report*.pdf" }, none, none, none, none, none, Sort::newest) },
        { "photos of cats bigger than 3mb", expected({ "cats" }, 3'000'000, none, Kind::image, none, none, Sort::largest) },
        { "screenshots from today", expected({}, none, none, Kind::screenshot, midnight(2025, 3, 10), none, Sort::newest) },
        // Kinds are tried in table order: a screenshot word wins, and the image word stays a term.
        { "png screenshot", expected({ "png" }, none, none, Kind::screenshot, none, none, Sort::newest) },
        { "word files", expected({}, none, none, Kind::document, none, none, Sort::newest) },
        { "source files", expected({}, none, none, Kind::code, none, none, Sort::newest) },
        { "huge zips", expected({}, 100'000'000, none, Kind::archive, none, none, Sort::largest) },
        { "  Tax   RETURN  ", expected({ "tax", "return" }, none, none, none, none, none, Sort::newest) },
        { "notes notes", expected({ "notes", "notes" }, none, none, none, none, none, Sort::newest) },
        { "", expected({}, none, none, none, none, none, Sort::newest) },
    };
    for (const Case& c : cases) {
        // The zone is passed explicitly because midnight depends on it.
        const FileQuery query = FileQuery::parse(c.text, now, utc);
        // One row holds a number of 401 digits, so the text is cut to 60 characters; describe
        // prints both queries field by field.
        EXPECT_EQ(query, c.query) << c.text.left(60).toStdString() << "\n  got:  " << describe(query)
                                  << "\n  want: " << describe(c.query);
    }
}

TEST(FileQueryTest, DatesCountWholeDaysOfTheGivenZoneAndCalendar)
{
    // 23:00 on 9 March in New York, the day its clocks moved forward.
    const QTimeZone newYork("America/New_York");
    // Without time zone data on the machine the expected instants below mean nothing, so the test
    // stops here.
    ASSERT_TRUE(newYork.isValid());
    // In New York 03:00 UTC on the 10th is still 23:00 on the 9th, at UTC-4. Taking the day from
    // the UTC date would make "yesterday" the 9th instead of the 8th.
    const QDateTime lateEvening(QDate(2025, 3, 10), QTime(3, 0), Qt::UTC);
    const FileQuery yesterday = FileQuery::parse(QStringLiteral("yesterday"), lateEvening, newYork);
    EXPECT_EQ(yesterday.modifiedAfter, QDateTime(QDate(2025, 3, 8), QTime(5, 0), Qt::UTC));  // EST midnight
    EXPECT_EQ(yesterday.modifiedBefore, QDateTime(QDate(2025, 3, 9), QTime(5, 0), Qt::UTC)); // EST midnight
    const FileQuery today = FileQuery::parse(QStringLiteral("today"), lateEvening, newYork);
    // The clocks change at 02:00, so midnight on the 9th is still UTC-5 and falls at 05:00 UTC,
    // although the query is made at UTC-4. The offset has to be that of the midnight, not of the
    // present moment.
    EXPECT_EQ(today.modifiedAfter, QDateTime(QDate(2025, 3, 9), QTime(5, 0), Qt::UTC));

    // A month back from the 31st lands on the last day of the shorter month.
    const FileQuery month = FileQuery::parse(QStringLiteral("past month"),
                                             QDateTime(QDate(2025, 3, 31), QTime(9, 0), Qt::UTC), utc);
    EXPECT_EQ(month.modifiedAfter, midnight(2025, 2, 28));
}

// Covers the number reading by itself. Fractions of a byte are cut off, so "0.0015 kb", 1.5 bytes,
// gives 1, and an unknown unit such as "xb" counts as plain bytes. The largest value is about
// 9.223372037e18: 9223372 tb still fits, 9223373 tb does not and is capped. Text without a
// readable number gives no value, which is different from 0.
TEST(FileQueryTest, ByteCountsOfSizePhrases)
{
    struct Case {
        QString phrase;
        std::optional<qint64> bytes;
    };
    const Case cases[] = {
        { "over 2 mb", 2'000'000 },        { "1.5 kb", 1500 },          { "0.0015 kb", 1 },
        { "5 b", 5 },                      { "7 tb", 7'000'000'000'000 }, { "3 gb", 3'000'000'000 },
        { "5 xb", 5 },                     { "no number", std::nullopt }, { "over 9223372 tb", 9'223'372'000'000'000'000 }, { "over 9223373 tb", int64Max },
        { "9223372036854775808 b", int64Max }, { "1" + QString(500, u'9') + " kb", int64Max },
        { "over ٣ mb", std::nullopt }, // digits of another script do not read as a number
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileQuery::bytes(c.phrase), c.bytes) << c.phrase.left(40).toStdString();
}

// Predicate dates are seconds since the start of 2001 in UTC: 762652800 is midnight on 3 March
// 2025, and the two bounds of "yesterday" lie 86400 apart. The upper bound is exclusive, so
// midnight belongs to the next day only. An upper size limit without a kind also shuts out
// folders, and quotes and backslashes in a name are escaped in the predicate but shown as typed in
// the summary.
TEST(FileQueryTest, PredicatesAndSummaries)
{
    struct Case {
        QString text;
        QString predicate;
        QString summary;
    };
    const Case cases[] = {
        { "pdfs over 2 mb from last week",
          "kMDItemFSSize >= 2000000 AND kMDItemFSContentChangeDate >= CAST(762652800.000000, \"NSDate\") AND "
          "kMDItemContentTypeTree == 'com.adobe.pdf'",
          "Pdfs · over 2 MB · changed since Mar 3, 2025" },
        { "under 1.5 gb", "kMDItemFSSize <= 1500000000 AND kMDItemContentType != 'public.folder'", "under 1.5 GB" },
        { "large folders", "kMDItemFSSize >= 100000000 AND kMDItemContentType == 'public.folder'", "Folders · over 100 MB" },
        { "show me all my files", "FALSEPREDICATE", "" },
        { "Invoice 2024",
          "kMDItemFSName LIKE[cd] \"*invoice*\" AND kMDItemFSName LIKE[cd] \"*2024*\"", "named “invoice 2024”" },
        { "report*", "kMDItemFSName LIKE[cd] \"*report*\"", "named “report*”" },
        { "say\"hi\\", "kMDItemFSName LIKE[cd] \"*say\\\"hi\\\\*\"", "named “say\"hi\\”" },
        { "yesterday",
          "kMDItemFSContentChangeDate >= CAST(763171200.000000, \"NSDate\") AND "
          "kMDItemFSContentChangeDate < CAST(763257600.000000, \"NSDate\")",
          "changed since Mar 9, 2025" },
        { "screenshots", "kMDItemIsScreenCapture == 1", "Screenshots" },
        { "old docs over 1 kb",
          "kMDItemFSName LIKE[cd] \"*old*\" AND kMDItemFSSize >= 1000 AND (kMDItemContentTypeTree == "
          "'public.composite-content' OR kMDItemContentTypeTree == 'public.spreadsheet' OR kMDItemContentTypeTree == "
          "'public.presentation' OR kMDItemContentTypeTree == 'public.text')",
          "Documents · named “old” · over 1 KB" },
        { "code under 999999 b", "kMDItemFSSize <= 999999 AND kMDItemContentTypeTree == 'public.source-code'",
          "Codes · under 1 MB" },
        { "archives", "kMDItemContentTypeTree == 'public.archive' OR kMDItemContentTypeTree == 'com.apple.disk-image'",
          "Archives" },
    };
    // summary() is given no zone, and midnight UTC on 3 March is still 2 March further west, so
    // the process runs on UTC while the expected day names are compared. The variable is shared by
    // the whole process, hence the copy kept for afterwards.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    for (const Case& c : cases) {
        const FileQuery query = FileQuery::parse(c.text, now, utc);
        EXPECT_EQ(query.predicate().toStdString(), c.predicate.toStdString()) << c.text.toStdString();
        EXPECT_EQ(query.summary().toStdString(), c.summary.toStdString()) << c.text.toStdString();
    }
    qputenv("TZ", savedZone);
}

// A query counts as empty when it has nothing to search by, whatever its order. Equality is
// stricter and has to notice a change in each field.
TEST(FileQueryTest, EmptinessAndEquality)
{
    EXPECT_TRUE(FileQuery::parse(QStringLiteral("show me all my files"), now, utc).isEmpty());
    EXPECT_FALSE(FileQuery::parse(QStringLiteral("big"), now, utc).isEmpty());
    EXPECT_FALSE(FileQuery::parse(QStringLiteral("today"), now, utc).isEmpty());
    FileQuery onlyBefore;
    onlyBefore.modifiedBefore = now;
    onlyBefore.sort = Sort::largest;
    // Neither an end date nor a sort order is enough by itself to make a query worth running.
    EXPECT_TRUE(onlyBefore.isEmpty());

    const FileQuery first = FileQuery::parse(QStringLiteral("pdfs over 2 mb from last week"), now, utc);
    EXPECT_EQ(first, FileQuery::parse(QStringLiteral("pdfs over 2 mb from last week"), now, utc));
    // Works on a copy, so each comparison below differs from first in a single field and a failure
    // points to the field that equality overlooks.
    const auto changed = [&](auto change) {
        FileQuery copy = first;
        change(copy);
        return copy;
    };
    EXPECT_NE(first, changed([](FileQuery& q) { q.nameTerms << "x"; }));
    EXPECT_NE(first, changed([](FileQuery& q) { q.minBytes = 1; }));
    EXPECT_NE(first, changed([](FileQuery& q) { q.maxBytes = 1; }));
    EXPECT_NE(first, changed([](FileQuery& q) { q.kind = Kind::image; }));
    EXPECT_NE(first, changed([](FileQuery& q) { q.modifiedAfter = now; }));
    EXPECT_NE(first, changed([](FileQuery& q) { q.modifiedBefore = now; }));
    // first has a lower size bound and therefore sorts by largest, which makes newest a real
    // change.
    EXPECT_NE(first, changed([](FileQuery& q) { q.sort = Sort::newest; }));

    // Kinds must survive being written as text and read back; a new kind missing from either
    // function shows up here.
    for (Kind kind : FileQuery::allKinds())
        EXPECT_EQ(fileKindFromString(toString(kind)), kind);
    EXPECT_EQ(FileQuery::allKinds().size(), 10);
    EXPECT_EQ(FileQuery::allKinds().first(), Kind::pdf);
    // Reading is case-sensitive, so only the exact spelling that toString writes is accepted.
    EXPECT_EQ(fileKindFromString(QStringLiteral("Pdf")), std::nullopt);
}

// Units step by 1000, with no decimals for KB, up to one for MB and up to two from GB on; trailing
// zeros are dropped. Halves round up, so 1499 gives "1 KB" and 1500 "2 KB". Rounding can also
// reach the next unit: 999,999 bytes would be 1000 KB and is written as "1 MB".
TEST(FileQueryTest, ByteCountsInFileStyle)
{
    struct Case {
        qint64 bytes;
        QString text;
    };
    const Case cases[] = {
        { 0, "Zero KB" },         { 1, "1 byte" },           { 999, "999 bytes" },      { 1000, "1 KB" },
        { 1499, "1 KB" },         { 1500, "2 KB" },          { 999'999, "1 MB" },       { 1'234'000, "1.2 MB" },
        { 2'000'000, "2 MB" },    { 100'000'000, "100 MB" }, { 1'234'567'890, "1.23 GB" }, { 5'000'000'000, "5 GB" },
        { 1'000'000'000'000, "1 TB" }, { int64Max, "9.22 EB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteCountFormatter::fileStyle(c.bytes), c.text) << c.bytes;
    // The locale decides the decimal separator while the unit names stay the same.
    EXPECT_EQ(ByteCountFormatter::fileStyle(1'500'000, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1,5 MB"));
    EXPECT_EQ(ByteCountFormatter::fileStyle(2'500'000'000, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("2,5 GB"));
}

// The unit names match the file style, but the step is 1024. That is why 1023 bytes and 1,000 KB
// keep their smaller unit and need a thousands separator, while one byte short of a MiB rounds to
// 1024 KB and moves up to "1 MB". The locale is fixed because the comma and the point depend on
// it.
TEST(ByteCountFormatterTest, MemoryStyleCountsInBinaryUnits)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    constexpr qint64 GiB = 1024 * MiB;
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        { 0, "Zero KB" },        { 1023, "1,023 bytes" }, { KiB, "1 KB" },          { 400 * KiB, "400 KB" },
        { 1000 * KiB, "1,000 KB" }, { MiB - 1, "1 MB" },  { 150 * MiB, "150 MB" },  { 150 * MiB + MiB / 2, "150.5 MB" },
        { GiB, "1 GB" },         { 3 * GiB / 2, "1.5 GB" }, { 16 * GiB + GiB / 100, "16.01 GB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteCountFormatter::memoryStyle(c.bytes, QLocale(QLocale::English, QLocale::UnitedStates)), c.text) << c.bytes;
    // The wrapper has to use the binary style: in decimal units the same bytes would read 157.3
    // MB.
    EXPECT_EQ(LocalizedText::memory(150 * MiB, QLocale(QLocale::English, QLocale::UnitedStates)), "150 MB");
}
