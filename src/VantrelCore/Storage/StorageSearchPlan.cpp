/*
 * Turns a typed query into filters and words, then decides whether a record matches and how well.
 * The constructor splits the text with tokenize, folds each token and sorts it into a size limit,
 * kind, extension, path term, date limit or plain word. score first applies the filters and then
 * adds up points per word, so one word that matches nowhere rules the record out. Comparisons are
 * made on folded text, so the names and paths handed in must have gone through the same folding as
 * the query.
 */
#include "VantrelCore/Storage/StorageSearchPlan.h"

#include <QHashFunctions>

#include <array>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Decimal sizes, in step with the units below: the word "large" sets the same minimum as ">500mb".
constexpr qint64 largeBytes = 500'000'000;
constexpr qint64 hugeBytes = 1'000'000'000;
constexpr auto recentSpan = std::chrono::seconds(2'592'000); // 30 days
constexpr auto oldSpan = std::chrono::seconds(31'536'000);   // 365 days

// Compared directly with a record's fileExtension, hence lowercase and without a dot.
const QSet<QString> imageExtensions = { "avif", "gif", "heic", "jpeg", "jpg", "png", "raw", "svg", "tif", "tiff", "webp" };
const QSet<QString> videoExtensions = { "avi", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "webm" };
const QSet<QString> audioExtensions = { "aac", "aiff", "alac", "flac", "m4a", "mp3", "ogg", "wav" };
const QSet<QString> documentExtensions = { "csv", "doc", "docx", "key", "md", "numbers", "pages", "pdf", "ppt", "pptx", "rtf", "txt", "xls", "xlsx" };
const QSet<QString> archiveExtensions = { "7z", "dmg", "gz", "iso", "pkg", "rar", "tar", "tgz", "zip" };

struct Unit {
    QStringView suffix;
    qint64 multiplier;
};
// The first suffix that fits wins, so "b" has to stay last: every other suffix ends in it too, and
// "5gb" would otherwise be cut to "5g" and fail to parse. Suffixes are lowercase because tokens
// are folded before they get here.
constexpr std::array units = { Unit { u"tb", 1'000'000'000'000 }, Unit { u"gb", 1'000'000'000 }, Unit { u"mb", 1'000'000 },
    Unit { u"kb", 1'000 }, Unit { u"b", 1 } };

// These languages lowercase "I" to a dotless "ı", so even plain ASCII text needs the locale's own
// rules there.
bool isTurkic(const QLocale& locale)
{
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Whether some word of `name` that starts like `term` lies within `limit` edits of it.
bool hasNearWord(QStringView name, QStringView term, int limit)
{
    // Start of the word being read, or -1 between words. The loop runs one step past the end so
    // that a word reaching the end of the name is closed as well.
    qsizetype start = -1;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool inWord = i < name.size() && StorageSearchPlan::isWordCharacter(name[i]);
        if (inWord && start < 0) {
            start = i;
        } else if (!inWord && start >= 0) {
            const QStringView word = name.sliced(start, i - start);
            start = -1;
            // The two cheap tests spare most words the edit distance. term[0] needs a term that is
            // not empty; score passes only terms of four characters or more.
            if (word[0] == term[0] && std::abs(word.size() - term.size()) <= limit
                && StorageSearchPlan::boundedEditDistance(term, word, limit).has_value())
                return true;
        }
    }
    return false;
}

} // namespace

// A special path term: passesFilters does not look for this text in the path but asks
// isDeveloperStorage instead.
const QString StorageSearchPlan::developerStorageMarker = QStringLiteral("__developer_storage__");

// Covers only part of the query: queries that differ in their dates, or in which kinds they hold
// but not how many, share a hash and are left for equality to tell apart.
size_t qHash(const SearchQuery& query, size_t seed)
{
    return qHashMulti(seed, query.text, query.minimumBytes, query.kinds.size());
}

// Lowercases and strips accents, so that "É" and "e" compare equal. Names, paths and query tokens
// must all pass through here to be comparable.
QString StorageSearchPlan::fold(QStringView text)
{
    // Taken once, at the first call, so a later change of the default locale does not make new
    // folds disagree with earlier ones.
    static const QLocale locale;
    if (isAscii(text) && !isTurkic(locale))
        return text.toString().toLower();
    const QString lowered = locale.toLower(text.toString());
    // Decomposing splits "é" into "e" and a combining mark, which the loop then drops. Composing
    // again at the end rejoins what was split for other reasons, such as Hangul syllables.
    const QString decomposed = lowered.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.normalized(QString::NormalizationForm_C);
}

// Splits at spaces outside quotes. Quotes are dropped wherever they stand, so in:"my files"
// becomes the single token in:my files. A quote left open runs to the end of the text, and an
// empty pair gives no token.
QStringList StorageSearchPlan::tokenize(QStringView text)
{
    QStringList tokens;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!current.isEmpty())
                tokens.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

// Reads a folded size such as "1.5gb", which gives 1.5 × 1,000,000,000 = 1,500,000,000. Without a
// unit the number counts bytes.
std::optional<qint64> StorageSearchPlan::parseByteCount(QStringView text)
{
    qint64 multiplier = 1;
    QStringView number = text;
    for (const Unit& unit : units) {
        if (text.endsWith(unit.suffix)) {
            number = text.chopped(unit.suffix.size());
            multiplier = unit.multiplier;
            break;
        }
    }
    const QByteArray latin = number.toLatin1();
    if (latin.isEmpty() || !isAscii(number))
        return std::nullopt;
    double value = 0;
    // Reads "." as the decimal point whatever the locale. The whole number must be used up: the
    // fixed format stops "1e3" at the "e", so it is refused rather than read as 1.
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != latin.constData() + latin.size())
        return std::nullopt;
    // A count that is not finite or does not fit is no size at all.
    const double bytes = std::trunc(value * double(multiplier));
    // The limit lies just below the largest qint64 (about 9.22e18), which keeps the cast defined.
    // The sign is tested on value because "-0.5" truncates to a zero that would pass.
    if (!std::isfinite(bytes) || value < 0 || bytes >= 9.2e18)
        return std::nullopt;
    return qint64(bytes);
}

// Returns false for anything that is not a well-formed limit and leaves both bounds alone, so the
// caller goes on to treat the token as a word. Repeated limits only narrow the range: ">1mb >5mb"
// keeps 5,000,000.
bool StorageSearchPlan::applySizeToken(QStringView token, qint64& minimum, std::optional<qint64>& maximum)
{
    if (token.isEmpty() || (token[0] != u'>' && token[0] != u'<'))
        return false;
    const std::optional<qint64> value = parseByteCount(token.sliced(1));
    if (!value)
        return false;
    if (token[0] == u'>')
        minimum = std::max(minimum, *value);
    else
        maximum = maximum ? std::min(*maximum, *value) : *value;
    return true;
}

std::optional<FileKind> StorageSearchPlan::kind(QStringView named)
{
    static const QHash<QString, FileKind> names = {
        { "file", FileKind::file }, { "files", FileKind::file },
        { "folder", FileKind::directory }, { "folders", FileKind::directory }, { "directory", FileKind::directory },
        { "directories", FileKind::directory },
        { "app", FileKind::package }, { "apps", FileKind::package }, { "application", FileKind::package },
        { "applications", FileKind::package }, { "package", FileKind::package }, { "packages", FileKind::package },
        { "link", FileKind::symbolicLink }, { "links", FileKind::symbolicLink }, { "symlink", FileKind::symbolicLink },
        { "symlinks", FileKind::symbolicLink },
        { "other", FileKind::other },
    };
    const auto found = names.constFind(named.toString());
    return found == names.constEnd() ? std::nullopt : std::optional(*found);
}

// Starts from the query's own filters and lets the text add to them. Kinds and extensions collect
// as alternatives, so "images videos" accepts either, while path terms and plain words must all
// match.
StorageSearchPlan::StorageSearchPlan(const SearchQuery& query, const QDateTime& now)
    : kinds(query.kinds)
    , minimumBytes(query.minimumBytes)
    , modifiedAfter(query.modifiedAfter)
{
    enum class Keyword { images, videos, audio, documents, archives, apps, folders, downloads, developer, hidden, large,
        huge, recent, old };
    static const QHash<QString, Keyword> keywords = {
        { "image", Keyword::images }, { "images", Keyword::images }, { "photo", Keyword::images }, { "photos", Keyword::images },
        { "picture", Keyword::images }, { "pictures", Keyword::images },
        { "video", Keyword::videos }, { "videos", Keyword::videos }, { "movie", Keyword::videos }, { "movies", Keyword::videos },
        { "audio", Keyword::audio }, { "music", Keyword::audio }, { "songs", Keyword::audio },
        { "document", Keyword::documents }, { "documents", Keyword::documents }, { "docs", Keyword::documents },
        { "archive", Keyword::archives }, { "archives", Keyword::archives }, { "installer", Keyword::archives },
        { "installers", Keyword::archives },
        { "app", Keyword::apps }, { "apps", Keyword::apps }, { "application", Keyword::apps }, { "applications", Keyword::apps },
        { "folder", Keyword::folders }, { "folders", Keyword::folders }, { "directory", Keyword::folders },
        { "directories", Keyword::folders },
        { "download", Keyword::downloads }, { "downloads", Keyword::downloads },
        { "developer", Keyword::developer }, { "dev", Keyword::developer },
        { "hidden", Keyword::hidden },
        { "large", Keyword::large }, { "big", Keyword::large },
        { "huge", Keyword::huge }, { "massive", Keyword::huge },
        { "recent", Keyword::recent }, { "new", Keyword::recent },
        { "old", Keyword::old },
    };
    for (const QString& token : tokenize(query.text)) {
        const QString folded = fold(token);
        if (folded.isEmpty())
            continue;
        if (applySizeToken(folded, minimumBytes, maximumBytes))
            continue;
        // An unknown kind is dropped: it adds no filter and is not searched for as a word either.
        if (folded.startsWith(u"type:")) {
            if (const std::optional<FileKind> named = kind(QStringView(folded).sliced(5)))
                kinds.insert(*named);
            continue;
        }
        if (folded.startsWith(u"ext:")) {
            QStringView extension = QStringView(folded).sliced(4);
            // Dots at both ends are trimmed so that "ext:.pdf" and "ext:pdf" mean the same.
            while (extension.startsWith(u'.'))
                extension = extension.sliced(1);
            while (extension.endsWith(u'.'))
                extension.chop(1);
            if (!extension.isEmpty())
                extensions.insert(extension.toString());
            continue;
        }
        if (folded.startsWith(u"in:")) {
            if (folded.size() > 3)
                pathTerms.append(folded.sliced(3));
            continue;
        }
        // Only a whole token counts as a keyword. A quoted phrase such as "old photos" is one
        // token, matches no keyword and is searched for as text.
        const auto keyword = keywords.constFind(folded);
        if (keyword == keywords.constEnd()) {
            terms.append(folded);
            continue;
        }
        switch (*keyword) {
        case Keyword::images: extensions.unite(imageExtensions); break;
        case Keyword::videos: extensions.unite(videoExtensions); break;
        case Keyword::audio: extensions.unite(audioExtensions); break;
        case Keyword::documents: extensions.unite(documentExtensions); break;
        case Keyword::archives: extensions.unite(archiveExtensions); break;
        case Keyword::apps: kinds.insert(FileKind::package); break;
        case Keyword::folders: kinds.insert(FileKind::directory); break;
        case Keyword::downloads: pathTerms.append(QStringLiteral("downloads")); break;
        case Keyword::developer: pathTerms.append(developerStorageMarker); break;
        case Keyword::hidden: hiddenOnly = true; break;
        case Keyword::large: minimumBytes = std::max(minimumBytes, largeBytes); break;
        case Keyword::huge: minimumBytes = std::max(minimumBytes, hugeBytes); break;
        case Keyword::recent: {
            const QDateTime since = now.addDuration(-recentSpan);
            // Keeps the later of the two dates, so "recent" never widens a stricter date given in
            // the query.
            if (!modifiedAfter || *modifiedAfter < since)
                modifiedAfter = since;
            break;
        }
        case Keyword::old: modifiedBefore = now.addDuration(-oldSpan); break;
        }
    }
    // Rejoined with single spaces, without the tokens that became filters, so the phrase for
    // "annual large report" is "annual report".
    m_phrase = terms.join(u' ');
}

bool StorageSearchPlan::isDeveloperStorage(QStringView foldedPath)
{
    return std::any_of(developerFragments.begin(), developerFragments.end(),
        [&](QStringView fragment) { return foldedPath.contains(fragment); });
}

// Every filter must hold. isDeveloperPath carries an answer the caller already has; when it is
// empty the path is examined here, and only if the query asks for developer storage.
bool StorageSearchPlan::passesFilters(const FileRecord& record, QStringView foldedPath, std::optional<bool> isDeveloperPath) const
{
    const qint64 size = record.displayBytes();
    // Both bounds are inclusive: a record of exactly 5,000,000 bytes passes ">5mb" as well as
    // "<5mb".
    if (size < minimumBytes || (maximumBytes && size > *maximumBytes))
        return false;
    if (!kinds.isEmpty() && !kinds.contains(record.kind))
        return false;
    if (!extensions.isEmpty() && !extensions.contains(record.fileExtension))
        return false;
    // A record without a date fails either date filter. The earlier bound is inclusive, the later
    // one exclusive.
    if (modifiedAfter && (!record.modifiedAt || *record.modifiedAt < *modifiedAfter))
        return false;
    if (modifiedBefore && (!record.modifiedAt || !(*record.modifiedAt < *modifiedBefore)))
        return false;
    if (hiddenOnly && !record.isHidden)
        return false;
    for (const QString& term : pathTerms) {
        if (term == developerStorageMarker) {
            if (!(isDeveloperPath ? *isDeveloperPath : isDeveloperStorage(foldedPath)))
                return false;
        } else if (!foldedPath.contains(term)) {
            return false;
        }
    }
    return true;
}

std::optional<int> StorageSearchPlan::score(const FileRecord& record) const
{
    return score(record, fold(record.name), fold(record.path));
}

// Expects name and path already folded. An empty result means no match, which is distinct from a
// low score.
std::optional<int> StorageSearchPlan::score(const FileRecord& record, QStringView name, QStringView path,
    std::optional<bool> isDeveloperPath) const
{
    if (!passesFilters(record, path, isDeveloperPath))
        return std::nullopt;
    // With filters alone, all records that pass score the same. Returning here also keeps the
    // empty phrase from the bonus below, since every name contains an empty string.
    if (terms.isEmpty())
        return 1;
    const qsizetype extensionLength = record.fileExtension.size();
    // The name without its extension and dot: "report.pdf" gives "report". The length test keeps
    // the cut, one longer than the extension, within the name.
    const QStringView stem = extensionLength >= 1 && extensionLength < name.size() ? name.chopped(extensionLength + 1) : name;
    WordList nameWords;
    bool wordsSplit = false;
    int total = 0;
    for (const QString& term : terms) {
        int termScore = 0;
        // Every rule before "name contains it" implies it, so the words are split only then.
        if (name.contains(term)) {
            if (!wordsSplit) {
                words(name, nameWords);
                wordsSplit = true;
            }
            // Ordered from the strictest match to the loosest, and the first that fits decides.
            // Moving a looser test up would hide the ones after it.
            if (term == name || term == stem)
                termScore = 190;
            else if (stem.startsWith(term) || name.startsWith(term))
                termScore = 125;
            else if (std::any_of(nameWords.cbegin(), nameWords.cend(), [&](QStringView w) { return w == term; }))
                termScore = 105;
            else if (std::any_of(nameWords.cbegin(), nameWords.cend(), [&](QStringView w) { return w.startsWith(term); }))
                termScore = 86;
            else
                termScore = 70;
        } else if (path.contains(term)) {
            // Tried before the misspelling test, so a word found in the path gets 30 even if the
            // name also holds a near word worth 38.
            termScore = 30;
        } else if (term.size() >= 4 && hasNearWord(name, term, term.size() >= 8 ? 2 : 1)) {
            termScore = 38;
        }
        if (termScore == 0)
            return std::nullopt;
        total += termScore;
    }
    // Rewards words that stand together in the typed order. For "annual report" on "annual
    // report.pdf" the words give 125 + 105 and the whole stem adds 220, in total 450.
    if (m_phrase == stem || m_phrase == name)
        total += 220;
    else if (name.contains(m_phrase))
        total += 80;
    else if (path.contains(m_phrase))
        total += 30;
    return total;
}

// The views point into name's characters, which must outlive the returned list.
QList<QStringView> StorageSearchPlan::words(QStringView name)
{
    WordList found;
    words(name, found);
    return QList<QStringView>(found.cbegin(), found.cend());
}

// Appends to result without clearing it, so pass an empty list to get the words of one name.
void StorageSearchPlan::words(QStringView name, WordList& result)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool inWord = i < name.size() && StorageSearchPlan::isWordCharacter(name[i]);
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            result.append(name.sliced(start, i - start));
            start = -1;
        }
    }
}

// Counts insertions, deletions and substitutions, keeping only two rows of the table. Swapping two
// neighbouring letters costs two edits. Empty when the distance is above limit.
std::optional<int> StorageSearchPlan::boundedEditDistance(QStringView a, QStringView b, int limit)
{
    // Each edit changes the length by at most one, so the difference in length is already a lower
    // bound.
    if (std::abs(a.size() - b.size()) > limit)
        return std::nullopt;
    if (a == b)
        return 0;
    // Rows for up to 64 characters live on the stack, sparing an allocation per compared word. The
    // extra entry is column 0, the empty start of b.
    constexpr qsizetype inlineLength = 64;
    std::array<int, inlineLength + 1> previousInline {}, currentInline {};
    std::vector<int> previousHeap, currentHeap;
    int* previous = previousInline.data();
    int* current = currentInline.data();
    if (b.size() > inlineLength) {
        previousHeap.resize(b.size() + 1);
        currentHeap.resize(b.size() + 1);
        previous = previousHeap.data();
        current = currentHeap.data();
    }
    // Building the first j characters of b from nothing takes j insertions.
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        int smallest = current[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            // For "cat" and "cut" the rows after the first are 1 0 1 2, then 2 1 1 2, then 3 2 2
            // 1; the last entry, 1, is the distance.
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, substitution });
            smallest = std::min(smallest, current[j]);
        }
        // The smallest value of a row never falls in later rows, so once it exceeds limit the
        // result must too.
        if (smallest > limit)
            return std::nullopt;
        std::swap(previous, current);
    }
    // After the final swap the finished row is in previous; current holds the older one.
    const int distance = previous[b.size()];
    return distance > limit ? std::nullopt : std::optional(distance);
}
