/*
 * Reads a search typed in plain words into a FileQuery, and writes a FileQuery out again as a
 * predicate or as a short summary for people. The parser works on one lower-case string and takes
 * phrases out of it step by step: sizes, words for large, time, kind. What is left, less the stop
 * words, becomes the name terms, so each step sees only what the earlier ones left. The table of
 * kinds serves both the parsing and the predicate text.
 */
#include "LauncherCore/FileQuery/FileQuery.h"

#include "LauncherCore/FileQuery/ByteCountFormatter.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 largeFileBytes = 100'000'000;
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

const QRegularExpression& sizePhrasePattern()
{
    // The single ">" stands before ">=", yet ">= 5 mb" still matches: after ">" the pattern meets
    // "=" instead of a digit and goes back to try ">=". With Unicode properties on, \d also takes
    // digits of other scripts, which readDecimal refuses later.
    static const QRegularExpression pattern(
        QStringLiteral("(above|over|larger than|bigger than|more than|greater than|>|>=|at least|below|under|"
                       "smaller than|less than|<|<=|at most)\\s*(\\d+(?:\\.\\d+)?)\\s*(b|kb|mb|gb|tb)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& numberPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\d+(?:\\.\\d+)?"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& dayCountPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(last|past)\\s+(\\d+)\\s+days?"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Compared with the start of a whole size phrase, so ">" covers ">=" and "larger" covers "larger
// than". A phrase that starts with none of these sets the upper bound.
const QStringList lowerBoundPrefixes { "above", "over", "larger", "bigger", "more", "greater", ">", "at least" };
const QStringList largeWords { "large", "big", "huge", "biggest", "largest" };
const QStringList stopWords { "files", "file", "all", "my", "show", "find", "search", "for", "the",
                              "from", "in", "with", "named", "called", "me", "that", "are", "is",
                              "than", "of", "and", "a", "an", "modified", "created", "changed" };

// One kind, the words that select it in parse and the condition predicate writes for it. Phrases
// of two words such as "source files" work because kinds are looked for before "files" is dropped
// as a stop word.
struct KindWords {
    FileQuery::Kind kind;
    QStringList words;
    const char* condition;
};

// In the order kinds are looked for, which is not their declaration order.
const QList<KindWords>& kindTable()
{
    using K = FileQuery::Kind;
    // Screenshot stands ahead of image, so "screenshot images" selects screenshots and leaves
    // "images" as a name term.
    static const QList<KindWords> table {
        { K::screenshot, { "screenshots", "screenshot" }, "kMDItemIsScreenCapture == 1" },
        { K::pdf, { "pdfs", "pdf" }, "kMDItemContentTypeTree == 'com.adobe.pdf'" },
        { K::image,
          { "images", "image", "photos", "photo", "pictures", "picture", "pics", "pngs", "png", "jpgs", "jpg", "jpeg" },
          "kMDItemContentTypeTree == 'public.image'" },
        { K::video, { "videos", "video", "movies", "movie", "mp4", "mov", "recordings" },
          "kMDItemContentTypeTree == 'public.movie'" },
        { K::audio, { "audio", "music", "songs", "song", "mp3", "podcasts" }, "kMDItemContentTypeTree == 'public.audio'" },
        { K::document,
          { "documents", "document", "docs", "doc", "word files", "spreadsheets", "spreadsheet", "presentations",
            "slides" },
          "kMDItemContentTypeTree == 'public.composite-content' OR kMDItemContentTypeTree == 'public.spreadsheet' OR "
          "kMDItemContentTypeTree == 'public.presentation' OR kMDItemContentTypeTree == 'public.text'" },
        { K::folder, { "folders", "folder", "directories", "directory" }, "kMDItemContentType == 'public.folder'" },
        { K::app, { "apps", "applications" }, "kMDItemContentType == 'com.apple.application-bundle'" },
        { K::archive, { "archives", "archive", "zips", "zip", "dmgs", "dmg" },
          "kMDItemContentTypeTree == 'public.archive' OR kMDItemContentTypeTree == 'com.apple.disk-image'" },
        { K::code, { "code", "source files", "scripts" }, "kMDItemContentTypeTree == 'public.source-code'" },
    };
    return table;
}

const KindWords& kindEntry(FileQuery::Kind kind)
{
    for (const KindWords& entry : kindTable()) {
        if (entry.kind == kind)
            return entry;
    }
    return kindTable().first();
}

// Replaces [start, start + length) with one space, so the words around it stay apart.
void removeRange(QString& text, qsizetype start, qsizetype length)
{
    text.replace(start, length, QStringLiteral(" "));
}

// Finds " phrase " and removes its first occurrence.
bool removePhrase(QString& text, const QString& phrase)
{
    // The spaces on both sides make it match whole words only: "doc" is not found in "docker".
    // parse pads the text with a space at each end so that the first and last words can match too.
    // Both spaces go with the phrase, and removeRange puts one back.
    const qsizetype at = text.indexOf(u' ' + phrase + u' ');
    if (at < 0)
        return false;
    removeRange(text, at, phrase.size() + 2);
    return true;
}

// Parses ASCII decimal text; out of range gives infinity, non-ASCII digits give nothing.
std::optional<double> readDecimal(QStringView digits)
{
    std::string ascii;
    ascii.reserve(digits.size());
    for (QChar c : digits) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

std::optional<qint64> readInt64(QStringView digits)
{
    // ok is false for a number beyond 64 bits as well, and parse then sets no date bound.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QDateTime> startOf(const QDate& date, const QTimeZone& zone)
{
    if (!date.isValid())
        return std::nullopt;
    // Where the clocks jump over midnight, startOfDay gives the first moment of the day that
    // exists.
    const QDateTime start = date.startOfDay(zone);
    if (!start.isValid())
        return std::nullopt;
    return start.toUTC();
}

QString quoted(const QString& text)
{
    QString escaped = text;
    // Backslashes go first; the other way round, the ones added before quotes would be doubled.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// Dates in the predicate language: seconds since 2001-01-01 00:00:00 UTC.
QString dateLiteral(const QDateTime& date)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // One day after the reference gives CAST(86400.000000, "NSDate").
    const double seconds = static_cast<double>(reference.msecsTo(date)) / 1000.0;
    return QStringLiteral("CAST(%1, \"NSDate\")").arg(seconds, 0, 'f', 6);
}

// The locale's long date without the weekday and with the month abbreviated: "Mar 3, 2025".
QString abbreviatedDate(const QDate& date, const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the weekday with the punctuation next to it, whether it leads or trails: "dddd, MMMM
    // d, yyyy" becomes "MMMM d, yyyy". One or two d in a row are the day of the month and stay.
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*|[,\\s]*d{3,4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

} // namespace

QString toString(FileQuery::Kind kind)
{
    switch (kind) {
    case FileQuery::Kind::pdf: return QStringLiteral("pdf");
    case FileQuery::Kind::image: return QStringLiteral("image");
    case FileQuery::Kind::video: return QStringLiteral("video");
    case FileQuery::Kind::audio: return QStringLiteral("audio");
    case FileQuery::Kind::document: return QStringLiteral("document");
    case FileQuery::Kind::folder: return QStringLiteral("folder");
    case FileQuery::Kind::app: return QStringLiteral("app");
    case FileQuery::Kind::archive: return QStringLiteral("archive");
    case FileQuery::Kind::screenshot: return QStringLiteral("screenshot");
    case FileQuery::Kind::code: return QStringLiteral("code");
    }
    return {};
}

// The exact, case-sensitive reverse of toString; any other text gives nothing.
std::optional<FileQuery::Kind> fileKindFromString(const QString& text)
{
    for (FileQuery::Kind kind : FileQuery::allKinds()) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

const QList<FileQuery::Kind>& FileQuery::allKinds()
{
    // Has to hold each kind, since fileKindFromString and FileQueryMatcher::kindsOf see only the
    // kinds listed here.
    static const QList<Kind> kinds { Kind::pdf, Kind::image, Kind::video, Kind::audio, Kind::document,
                                     Kind::folder, Kind::app, Kind::archive, Kind::screenshot, Kind::code };
    return kinds;
}

// Takes the first number in the phrase and treats what follows it, trimmed, as the unit. Units
// must be lower case, as parse passes them; "b" and anything unknown count as single bytes. "over
// 1.5 gb" gives 1.5 × 1e9 = 1,500,000,000, and a fraction of a byte is cut off.
std::optional<qint64> FileQuery::bytes(const QString& phrase)
{
    const QRegularExpressionMatch match = numberPattern().match(phrase);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<double> number = readDecimal(match.capturedView());
    if (!number)
        return std::nullopt;
    const QString unit = phrase.mid(match.capturedEnd()).trimmed();
    double multiplier = 1;
    if (unit == u"kb")
        multiplier = 1e3;
    else if (unit == u"mb")
        multiplier = 1e6;
    else if (unit == u"gb")
        multiplier = 1e9;
    else if (unit == u"tb")
        multiplier = 1e12;
    const double product = *number * multiplier;
    // 2^63 is exactly representable; anything from there up (or not finite) clamps.
    if (!std::isfinite(product) || product >= 9223372036854775808.0)
        return int64Max;
    return static_cast<qint64>(product);
}

// For example, "big pdfs over 2 mb from last week" first gives minBytes 2,000,000. Then "big" sets
// the sort order and leaves that bound alone, "last week" sets modifiedAfter and "pdfs" the kind.
// Only the stop word "from" is left, so there are no name terms. Words that fit no phrase become
// name terms, which is why there is no failure to report.
FileQuery FileQuery::parse(const QString& text, const QDateTime& now, const QTimeZone& zone, QCalendar calendar)
{
    FileQuery query;
    QString working = text.toLower();
    // A thousands separator would split a number: "1,000 mb" has to read as 1000 mb.
    working.remove(u',');
    working = u' ' + working + u' ';

    // Size phrases, each removed as it is read; later ones of the same direction win.
    bool foundLowerBound = false;
    for (;;) {
        const QRegularExpressionMatch match = sizePhrasePattern().match(working);
        if (!match.hasMatch())
            break;
        const QString phrase = match.captured();
        if (const std::optional<qint64> count = bytes(phrase)) {
            bool lower = false;
            for (const QString& prefix : lowerBoundPrefixes)
                lower = lower || phrase.startsWith(prefix);
            if (lower) {
                query.minBytes = *count;
                foundLowerBound = true;
            } else {
                query.maxBytes = *count;
            }
        }
        // Removed even when bytes gave nothing, as for digits outside ASCII; left in place, the
        // same phrase would match again and the loop would not end.
        removeRange(working, match.capturedStart(), match.capturedLength());
    }

    bool foundLargeWord = false;
    for (const QString& word : largeWords) {
        if (removePhrase(working, word)) {
            // A lower bound given as a size wins over the default for large files.
            if (!query.minBytes)
                query.minBytes = largeFileBytes;
            query.sort = SortOrder::largest;
            foundLargeWord = true;
            break;
        }
    }
    // A lower bound alone also puts the largest first; an upper bound alone keeps the newest
    // first.
    if (!foundLargeWord && foundLowerBound)
        query.sort = SortOrder::largest;

    // Time phrases: the first row found applies; the others stay in the text.
    const QDate today = now.toTimeZone(zone).date();
    const auto anyPhrase = [&](std::initializer_list<const char*> phrases) {
        for (const char* phrase : phrases) {
            if (removePhrase(working, QString::fromLatin1(phrase)))
                return true;
        }
        return false;
    };
    // All three phrases count back seven days from today: on 10 March the bound is the start of 3
    // March.
    if (anyPhrase({ "last week", "past week", "this week" })) {
        query.modifiedAfter = startOf(today.addDays(-7), zone);
    } else if (anyPhrase({ "last month", "past month", "this month" })) {
        // A day the earlier month lacks becomes its last one, so 31 March gives 28 or 29 February.
        query.modifiedAfter = startOf(today.addMonths(-1, calendar), zone);
    } else if (anyPhrase({ "this year", "past year", "last year" })) {
        query.modifiedAfter = startOf(today.addYears(-1, calendar), zone);
    } else if (anyPhrase({ "yesterday" })) {
        // Yesterday needs both ends: from its own start up to, but not including, the start of
        // today.
        query.modifiedAfter = startOf(today.addDays(-1), zone);
        query.modifiedBefore = startOf(today, zone);
    } else if (anyPhrase({ "today" })) {
        query.modifiedAfter = startOf(today, zone);
    } else if (const QRegularExpressionMatch match = dayCountPattern().match(working); match.hasMatch()) {
        QString digits;
        for (QChar c : match.capturedView()) {
            if (c.isDigit())
                digits.append(c);
        }
        if (const std::optional<qint64> days = readInt64(digits))
            query.modifiedAfter = startOf(today.addDays(-*days), zone);
        removeRange(working, match.capturedStart(), match.capturedLength());
    }

    // The first row with a word in the text wins, and only that one word is taken out. Words of
    // other kinds stay and become name terms: "pdf images" selects pdf and looks for "images" in
    // the name.
    for (const KindWords& entry : kindTable()) {
        bool found = false;
        for (const QString& word : entry.words) {
            if (removePhrase(working, word)) {
                query.kind = entry.kind;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }

    for (const QString& piece : working.split(u' ', Qt::SkipEmptyParts)) {
        if (!stopWords.contains(piece))
            query.nameTerms.append(piece);
    }
    return query;
}

QString FileQuery::predicate() const
{
    QStringList conditions;
    for (const QString& term : nameTerms) {
        QString pattern = term;
        // Typed asterisks go, so the only ones left are those put round the term: tax becomes
        // "*tax*".
        pattern.remove(u'*');
        conditions.append(QStringLiteral("kMDItemFSName LIKE[cd] ") + quoted(u'*' + pattern + u'*'));
    }
    if (minBytes)
        conditions.append(QStringLiteral("kMDItemFSSize >= %1").arg(*minBytes));
    if (maxBytes)
        conditions.append(QStringLiteral("kMDItemFSSize <= %1").arg(*maxBytes));
    if (modifiedAfter)
        conditions.append(QStringLiteral("kMDItemFSContentChangeDate >= ") + dateLiteral(*modifiedAfter));
    if (modifiedBefore)
        conditions.append(QStringLiteral("kMDItemFSContentChangeDate < ") + dateLiteral(*modifiedBefore));
    if (kind)
        conditions.append(QString::fromLatin1(kindEntry(*kind).condition));
    // An empty query has to find nothing, so a predicate that is false for everything stands in
    // for the missing conditions.
    if (conditions.isEmpty())
        return QStringLiteral("FALSEPREDICATE");
    // Added after the check for emptiness. A size bound speaks of files, so folders are left out
    // unless a kind is asked for.
    if ((minBytes || maxBytes) && !kind)
        conditions.append(QStringLiteral("kMDItemContentType != 'public.folder'"));
    if (conditions.size() == 1)
        return conditions.first();
    for (QString& condition : conditions) {
        // AND binds tighter than OR: without brackets, "a OR b AND c" would let through everything
        // that meets a.
        if (condition.contains(QStringLiteral(" OR ")))
            condition = u'(' + condition + u')';
    }
    return conditions.join(QStringLiteral(" AND "));
}

QString FileQuery::summary() const
{
    const QLocale locale;
    QStringList parts;
    if (kind) {
        const QString name = toString(*kind);
        parts.append(name.left(1).toUpper() + name.mid(1) + u's');
    }
    if (!nameTerms.isEmpty())
        parts.append(QStringLiteral("named “") + nameTerms.join(u' ') + QStringLiteral("”"));
    if (minBytes)
        parts.append(QStringLiteral("over ") + ByteCountFormatter::fileStyle(*minBytes, locale));
    if (maxBytes)
        parts.append(QStringLiteral("under ") + ByteCountFormatter::fileStyle(*maxBytes, locale));
    if (modifiedAfter)
        parts.append(QStringLiteral("changed since ") + abbreviatedDate(modifiedAfter->toLocalTime().date(), locale));
    return parts.join(QStringLiteral(" · "));
}

bool FileQuery::isEmpty() const
{
    // modifiedBefore is not looked at: parse assigns it only in the branch that also assigns
    // modifiedAfter.
    return nameTerms.isEmpty() && !minBytes && !maxBytes && !kind && !modifiedAfter;
}
