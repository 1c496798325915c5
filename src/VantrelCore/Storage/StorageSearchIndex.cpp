/*
 * Answers searches over a list of file records from a packed copy of what the search needs, so
 * that most records are ruled out without being read. Building splits the list into parts, filled
 * in parallel from one shared arena, with folded names, folder prefixes, small rows and 64-bit
 * sketches in columns that share one index. A search filters on the rows, bounds the score a
 * record could reach from its sketches, and lets the plan score those that could still enter the
 * results. It must be given the same records in the same order as the index was built from,
 * because hits are found by position.
 */
#include "VantrelCore/Storage/StorageSearchIndex.h"

#include "VantrelCore/Storage/BoundedSearchResults.h"
#include "VantrelCore/Storage/ParallelWork.h"
#include "VantrelCore/Storage/StorageSearchPlan.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <new>
#include <limits>
#include <optional>

namespace {

// Common characters of folded names each have a bucket of their own, so a one-letter word is
// ruled in or out exactly; the rest share the remaining buckets.
constexpr int otherBucket(char16_t c)
{
    // The top five bits of the product, 0 to 31, are taken modulo 24, which gives buckets 40 to 63
    // and keeps the shift that uses them within 64 bits.
    return 40 + int((quint32(c) * 0x9E3779B1u) >> 27) % 24;
}

// Letters take buckets 0 to 25, digits 26 to 35 and four common separators 36 to 39. Names and
// query words must go through the same table, or a sketch would rule out real matches.
constexpr std::array<quint8, 128> asciiBuckets = [] {
    std::array<quint8, 128> buckets {};
    for (char16_t c = 0; c < 128; ++c) {
        if (c >= u'a' && c <= u'z')
            buckets[c] = quint8(c - u'a');
        else if (c >= u'0' && c <= u'9')
            buckets[c] = quint8(26 + (c - u'0'));
        else if (c == u' ')
            buckets[c] = 36;
        else if (c == u'.')
            buckets[c] = 37;
        else if (c == u'_')
            buckets[c] = 38;
        else if (c == u'-')
            buckets[c] = 39;
        else
            buckets[c] = quint8(otherBucket(c));
    }
    return buckets;
}();

inline int characterBucket(char16_t c)
{
    return c < 128 ? asciiBuckets[c] : otherBucket(c);
}

int pairBucket(char16_t a, char16_t b)
{
    // The two units fill one 32-bit number and the top six bits of its product choose one of 64
    // buckets. Different pairs may share a bucket, so a set bit means "perhaps" and a clear bit
    // means "no".
    return int((((quint32(a) << 16) | b) * 0x9E3779B1u) >> 26);
}

bool isPlainAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Marks how each word of a name begins: its first character, and its first pair when the next
// character belongs to the word too. For the words "ab" and "cd" that is the bits of a, c, ab and
// cd, which lets search tell a possible word start from a match inside a word.
StorageSearchIndex::Sketch wordStartSketch(QStringView name)
{
    StorageSearchIndex::Sketch result;
    bool inWord = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool wordCharacter = StorageSearchPlan::isWordCharacter(name[i]);
        if (wordCharacter && !inWord) {
            result.characters |= quint64(1) << characterBucket(name[i].unicode());
            if (i + 1 < name.size() && StorageSearchPlan::isWordCharacter(name[i + 1]))
                result.pairs |= quint64(1) << pairBucket(name[i].unicode(), name[i + 1].unicode());
        }
        inWord = wordCharacter;
    }
    return result;
}

// Whether a folded name lies in developer storage; most names lack the characters of every
// fragment, which their sketch tells at once.
bool isDeveloperName(QStringView name, const StorageSearchIndex::Sketch& s)
{
    // Made once on first use; the language guards this initialization, which matters because parts
    // are built on several threads.
    static const std::array fragmentSketches = [] {
        std::array<StorageSearchIndex::Sketch, StorageSearchPlan::developerFragments.size()> sketches;
        for (size_t i = 0; i < sketches.size(); ++i)
            sketches[i] = StorageSearchIndex::sketch(StorageSearchPlan::developerFragments[i]);
        return sketches;
    }();
    for (size_t i = 0; i < fragmentSketches.size(); ++i) {
        const StorageSearchIndex::Sketch& f = fragmentSketches[i];
        // Sketches can agree by shared buckets alone, so the text itself has the last word.
        if ((f.characters & ~s.characters) == 0 && (f.pairs & ~s.pairs) == 0
            && name.contains(StorageSearchPlan::developerFragments[i]))
            return true;
    }
    return false;
}

} // namespace

// Sets one bit per character and one per adjacent pair. Whatever a text contains, its own sketch
// covers, so a needle with a bit missing from the text's sketch cannot occur in it; search relies
// on this to drop records without losing matches. "abc" sets character bits 0, 1 and 2 and the
// pair bits of "ab" and "bc".
StorageSearchIndex::Sketch StorageSearchIndex::sketch(QStringView text)
{
    Sketch result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        result.characters |= quint64(1) << characterBucket(c);
        if (i > 0)
            result.pairs |= quint64(1) << pairBucket(text[i - 1].unicode(), c);
    }
    return result;
}

StorageSearchIndex::Arena::Arena(size_t expectedBytes)
{
    std::lock_guard lock(m_mutex);
    constexpr size_t largePage = 2 * 1024 * 1024;
    // The size is rounded up to whole 2 MiB pages, as aligned_alloc wants a multiple of the
    // alignment: 3 MiB becomes 4 MiB.
    const size_t bytes = std::max<size_t>((expectedBytes + largePage - 1) / largePage * largePage, largePage);
    // An estimate the system refuses is no failure: blocks are then taken as they are needed.
    void* block = std::aligned_alloc(largePage, bytes);
    if (!block)
        return;
    ParallelWork::preferLargePages(block, bytes);
    m_blocks.emplace_back(block, bytes);
    m_next = static_cast<char*>(block);
    m_left = bytes;
}

// Frees the blocks without running destructors for what was placed in them. Each part holds a
// shared pointer to the arena, so this runs after the last part has let go.
StorageSearchIndex::Arena::~Arena()
{
    for (const auto& [block, bytes] : m_blocks)
        std::free(block);
}

void* StorageSearchIndex::Arena::take(size_t bytes)
{
    // Sizes are rounded up to 16 so that each piece starts aligned, 20 bytes taking 32; a request
    // for none still takes 16 and gets an address of its own.
    bytes = (std::max<size_t>(bytes, 1) + 15) & ~size_t(15);
    std::lock_guard lock(m_mutex);
    // The rest of the current block is given up when a request does not fit, since only the newest
    // block is carved.
    if (bytes > m_left) {
        // Later blocks are smaller: most of what was expected is in the first.
        constexpr size_t largePage = 2 * 1024 * 1024;
        const size_t blockBytes = std::max<size_t>((bytes + largePage - 1) / largePage * largePage, 4 * largePage);
        void* block = std::aligned_alloc(largePage, blockBytes);
        // Unlike the first block, this one is needed now, so a refusal has to reach the caller.
        if (!block)
            throw std::bad_alloc();
        ParallelWork::preferLargePages(block, blockBytes);
        m_blocks.emplace_back(block, blockBytes);
        m_next = static_cast<char*>(block);
        m_left = blockBytes;
    }
    void* taken = m_next;
    m_next += bytes;
    m_left -= bytes;
    return taken;
}

size_t StorageSearchIndex::Arena::expectedBytes(qsizetype records, qsizetype nameCharacters)
{
    // Per record its row, two sketches, where its name starts and its folder; then the folded
    // names, and room for folders and a few names that grow when folded.
    const size_t perRecord = sizeof(Row) + 2 * sizeof(Sketch) + sizeof(quint32) + sizeof(qint32);
    // The 9/8 leaves an eighth more for names that grow: 800 characters count as 1800 bytes
    // instead of 1600. A wrong guess costs memory or further blocks, not correctness.
    return size_t(records) * (perRecord + 16) + size_t(nameCharacters) * sizeof(char16_t) * 9 / 8 + 65536;
}

// Reads the records once and pushes one entry per record to each record column, so index i means
// the same record in all of them. Folders and extensions are numbered as they first appear, and
// those numbers hold in this part alone. A record whose folded path is not simply its folder's
// prefix and its folded name gets folder -1 and its whole folded path instead.
StorageSearchIndex::Part::Part(const std::shared_ptr<Arena>& sharedArena, const FileRecord* records, qsizetype count)
    : arena(sharedArena)
{
    Arena& memory = *arena;
    qsizetype nameLength = 0;
    for (qsizetype i = 0; i < count; ++i)
        nameLength += records[i].name.size();
    names.reserve(memory, size_t(nameLength) + 16);
    nameStarts.reserve(memory, size_t(count) + 1);
    sketches.reserve(memory, size_t(count));
    wordStarts.reserve(memory, size_t(count));
    folderOf.reserve(memory, size_t(count));
    rows.reserve(memory, size_t(count));
    // The leading 0 makes folder f run from entry f to entry f + 1, and the number of folders one
    // less than the number of entries.
    prefixStarts.push(memory, 0);

    // Whether folding is lower-casing for plain ASCII text (not so under a Turkic locale).
    const bool asciiFoldsByCase = StorageSearchPlan::fold(u"AZIaz") == u"aziaz";
    // These maps serve only the building; the part keeps the numbers they hand out.
    QHash<QString, quint16> extensionIds;
    QHash<QString, qint32> folders;
    std::vector<bool> folderIsAscii;
    std::vector<bool> developerFolders;
    // Neighbouring records often share one string buffer, so the same address and length prove the
    // same text without hashing it. The records stay alive throughout, so an address cannot come
    // to mean other text, and the length of -1 matches nothing at first.
    const QChar* lastParentData = nullptr;
    qsizetype lastParentSize = -1;
    qint32 lastFolder = -1;
    const QChar* lastExtensionData = nullptr;
    qsizetype lastExtensionSize = -1;
    quint16 lastExtension = 0;

    for (qsizetype i = 0; i < count; ++i) {
        const FileRecord& record = records[i];
        Row& row = rows.push(memory, Row());
        row.displayBytes = record.displayBytes();
        row.kind = quint8(record.kind);
        if (record.isHidden)
            row.flags |= hiddenFlag;
        // An undated record fails a date filter outright, while one with an invalid date is left
        // for the plan to judge.
        if (!record.modifiedAt)
            row.flags |= undatedFlag;
        else if (!record.modifiedAt->isValid())
            row.flags |= oddDateFlag;
        else
            row.modifiedMsecs = record.modifiedAt->toMSecsSinceEpoch();
        // Loaded records share their extension's text with the records before them.
        if (record.fileExtension.constData() == lastExtensionData && record.fileExtension.size() == lastExtensionSize) {
            row.extension = lastExtension;
        } else {
            const auto knownExtension = extensionIds.constFind(record.fileExtension);
            if (knownExtension != extensionIds.constEnd()) {
                row.extension = *knownExtension;
            } else if (extensions.size() < noExtensionId) {
                row.extension = quint16(extensions.size());
                extensionIds.insert(record.fileExtension, row.extension);
                extensions.append(record.fileExtension);
            } else {
                // The table is full, so the row cannot tell the extension; search lets such a row
                // pass its extension filter and leaves the answer to the plan.
                row.extension = noExtensionId;
            }
            lastExtensionData = record.fileExtension.constData();
            lastExtensionSize = record.fileExtension.size();
            lastExtension = row.extension;
        }
        const size_t start = names.size();
        // Offsets are 32 bits wide, so the folded names of one part must stay below 2^32 units
        // together.
        nameStarts.push(memory, quint32(start));
        const bool asciiName = asciiFoldsByCase && isPlainAscii(record.name);
        if (asciiName) {
            const size_t length = size_t(record.name.size());
            char16_t* out = names.end(memory, length);
            const char16_t* in = reinterpret_cast<const char16_t*>(record.name.constData());
            for (size_t c = 0; c < length; ++c)
                out[c] = in[c] >= u'A' && in[c] <= u'Z' ? char16_t(in[c] + 32) : in[c];
            names.grow(length);
        } else {
            // Folding can change the length, so from here on the name's length comes from the
            // column and not from the record.
            const QString folded = StorageSearchPlan::fold(record.name);
            names.append(memory, reinterpret_cast<const char16_t*>(folded.constData()), size_t(folded.size()));
        }
        const QStringView foldedName(names.data() + start, qsizetype(names.size() - start));
        // Kept in the row so that search can test the start of a name without fetching its text.
        if (!foldedName.isEmpty())
            row.firstCharacters[0] = foldedName[0].unicode();
        if (foldedName.size() > 1)
            row.firstCharacters[1] = foldedName[1].unicode();
        const Sketch& nameSketch = sketches.push(memory, sketch(foldedName));
        wordStarts.push(memory, wordStartSketch(foldedName));

        qint32 folder = -1;
        if (record.parentPath) {
            const QString& parent = *record.parentPath;
            if (parent.constData() == lastParentData && parent.size() == lastParentSize) {
                folder = lastFolder;
            } else {
                const auto found = folders.constFind(parent);
                if (found != folders.constEnd()) {
                    folder = *found;
                } else {
                    // The new folder's number is the count of folders so far, taken before its end
                    // is pushed below.
                    folder = qint32(prefixStarts.size() - 1);
                    folders.insert(parent, folder);
                    const QString folded = StorageSearchPlan::fold(parent);
                    prefixes.append(memory, reinterpret_cast<const char16_t*>(folded.constData()), size_t(folded.size()));
                    // Every prefix ends in "/", the root's being just that, so prefix and name can
                    // be joined as they are.
                    if (parent != u"/")
                        prefixes.push(memory, u'/');
                    // The end is recorded before prefix(folder) is used for the sketch and the
                    // developer test, which need the finished folder.
                    prefixStarts.push(memory, quint32(prefixes.size()));
                    prefixSketches.push(memory, sketch(prefix(folder)));
                    folderIsAscii.push_back(asciiFoldsByCase && isPlainAscii(parent));
                    developerFolders.push_back(StorageSearchPlan::isDeveloperStorage(prefix(folder)));
                }
                lastParentData = parent.constData();
                lastParentSize = parent.size();
                lastFolder = folder;
            }
            // The folded path is the folder's prefix and the folded name only when the path is
            // the folder, "/" and the name, and folding them apart gives what folding the
            // whole gives.
            const qsizetype prefixLength = parent == u"/" ? 1 : parent.size() + 1;
            const QStringView path = record.path;
            // The size test comes first because it keeps the index and the slice in range. For
            // "/home/a" and the name "x" the prefix length is 8 and the path must have 9 units.
            bool regular = path.size() == prefixLength + record.name.size() && path.startsWith(parent)
                && path[prefixLength - 1] == u'/' && path.sliced(prefixLength) == record.name;
            // ASCII is folded character by character, so the parts surely fold like the whole;
            // other text is compared, as a character's neighbours could matter.
            if (regular && !(asciiName && folderIsAscii[size_t(folder)]))
                regular = StorageSearchPlan::fold(path) == prefix(folder).toString().append(foldedName);
            // The folder stays in the table for its other records; just this record stops
            // referring to it.
            if (!regular)
                folder = -1;
        }
        folderOf.push(memory, folder);
        // The folder's answer was worked out once for all its records, so just the name is left to
        // test.
        if (folder >= 0) {
            if (developerFolders[size_t(folder)] || isDeveloperName(foldedName, nameSketch))
                row.flags |= developerFlag;
        } else {
            const QString whole = StorageSearchPlan::fold(record.path);
            if (StorageSearchPlan::isDeveloperStorage(whole))
                row.flags |= developerFlag;
            // Search looks this entry up without checking that it exists, so each record with
            // folder -1 must have one.
            wholePaths.insert(i, whole);
        }
    }
    // A closing offset, so that the length of the last name can be read like the others, as entry
    // i + 1 less entry i.
    nameStarts.push(memory, quint32(names.size()));
}

// The parts must be in the order of the records they were made from, since search finds a record
// by adding up the sizes of the parts before it.
StorageSearchIndex::StorageSearchIndex(std::vector<Part> parts) : m_parts(std::move(parts))
{
}

StorageSearchIndex::StorageSearchIndex(const QList<FileRecord>& records, qsizetype partSize)
{
    partSize = std::max<qsizetype>(partSize, 1);
    const qsizetype count = records.size();
    // Rounded up, so ten records in parts of four make three parts, the last with two records. The
    // size was raised to at least 1 above, which also avoids a division by zero.
    const size_t partCount = size_t((count + partSize - 1) / partSize);
    qsizetype nameCharacters = 0;
    for (const FileRecord& record : records)
        nameCharacters += record.name.size();
    const auto arena = std::make_shared<Arena>(Arena::expectedBytes(count, nameCharacters));
    // Each task fills the slot of its own number, so the threads never write to the same one and
    // the parts keep the order of the records, whichever finishes first.
    std::vector<std::optional<Part>> made(partCount);
    ParallelWork::forEach<int>(partCount, ParallelWork::threadsFor(count, recordsPerPart), [&](size_t p, int&) {
        const qsizetype first = qsizetype(p) * partSize;
        made[p].emplace(arena, records.constData() + first, std::min(partSize, count - first));
    });
    m_parts.reserve(partCount);
    for (std::optional<Part>& part : made)
        m_parts.push_back(std::move(*part));
}

StorageSearchIndex::StorageSearchIndex(StorageSearchIndex&&) noexcept = default;
StorageSearchIndex::~StorageSearchIndex() = default;

qsizetype StorageSearchIndex::size() const
{
    qsizetype total = 0;
    for (const Part& part : m_parts)
        total += part.size();
    return total;
}

// Works part by part: looks up which folders hold each needle, filters the rows, adds up the most
// a record could score and asks the plan for the real score only if that could still earn a place.
// The estimate must never fall below what the plan gives, or matches vanish silently, so the
// numbers here have to change together with the plan's scoring.
QList<FileRecord> StorageSearchIndex::search(const QList<FileRecord>& records, const StorageSearchPlan& plan,
    qsizetype limit) const
{
    // A word of the query, a fragment the path must hold, or the phrase, with what rules a
    // record out cheaply: a name that lacks its characters or pairs cannot hold it, and a
    // folder that does not hold it decides for the folder's records.
    struct Needle {
        QString text;
        bool checkable = false;
        Sketch sketch;
        // Its first character and first pair as word starts would show them.
        Sketch start;
        std::vector<char> inFolder; // of the part being searched
        quint64 firstCharacter = 0; // for the near-word rule; 0 when it does not apply
        int sharedPairsNeeded = 0;
    };
    const auto makeNeedle = [&](const QString& text, bool nearWordsCount) {
        Needle needle;
        needle.text = text;
        // Text with "/" may run across the folder and the name; such a needle rules out nothing.
        needle.checkable = !text.isEmpty() && !text.contains(u'/');
        // The sketches stay empty here and an empty sketch fits every name, so users test
        // checkable first.
        if (!needle.checkable)
            return needle;
        needle.sketch = sketch(text);
        needle.start.characters = quint64(1) << characterBucket(text[0].unicode());
        if (text.size() > 1)
            needle.start.pairs = quint64(1) << pairBucket(text[0].unicode(), text[1].unicode());
        if (nearWordsCount && text.size() >= 4) {
            // A word within k edits of the text keeps all but at most 2k of its character
            // pairs, so all but 2k of the text's pair buckets show in the name's sketch.
            const int limit = text.size() >= 8 ? 2 : 1;
            needle.firstCharacter = needle.start.characters;
            // The count may reach zero or less, which just makes the test easier to pass. "folder"
            // has five pairs, so if all fall in different buckets a near word must show three of
            // them.
            needle.sharedPairsNeeded = std::popcount(needle.sketch.pairs) - 2 * limit;
        }
        return needle;
    };
    const auto inName = [](const Needle& needle, const Sketch& s) {
        return (needle.sketch.characters & ~s.characters) == 0 && (needle.sketch.pairs & ~s.pairs) == 0;
    };
    const auto findInFolders = [](Needle& needle, const Part& part) {
        if (!needle.checkable)
            return;
        const size_t folderCount = part.folderCount();
        // Folder numbers start again in each part, so the answers for the part before are
        // overwritten.
        needle.inFolder.assign(folderCount, 0);
        for (size_t f = 0; f < folderCount; ++f) {
            const Sketch& s = part.prefixSketches[f];
            // Unlike the test on names this one ends with the text itself, so inFolder is exact.
            if ((needle.sketch.characters & ~s.characters) == 0 && (needle.sketch.pairs & ~s.pairs) == 0)
                needle.inFolder[f] = part.prefix(qint32(f)).contains(needle.text);
        }
    };

    std::vector<Needle> terms;
    for (const QString& term : plan.terms)
        terms.push_back(makeNeedle(term, true));
    std::vector<Needle> pathTerms;
    bool developerOnly = false;
    for (const QString& term : plan.pathTerms) {
        // The marker is not text to look for: the row's developer flag answers it, so it makes no
        // needle.
        if (term == StorageSearchPlan::developerStorageMarker)
            developerOnly = true;
        else
            pathTerms.push_back(makeNeedle(term, false));
    }
    const bool pathNeeded = !terms.empty() || !pathTerms.empty();
    Needle phrase;
    if (terms.size() > 1)
        phrase = makeNeedle(plan.terms.join(u' '), false);
    // A single word is its own phrase, and its folders are then looked up once, with the terms.
    // The pointer stays good because terms no longer grows after this.
    Needle* const phraseNeedle = terms.size() == 1 ? &terms.front() : &phrase;

    // The filters again on the packed rows; what they pass, the plan itself judges.
    quint32 kindMask = 0;
    bool kindsOnRows = true;
    for (const FileKind kind : plan.kinds) {
        // A kind that has no bit in the mask switches the row filter off altogether rather than
        // dropping its records. Kinds 1 and 3 give the mask 10.
        if (int(kind) < 0 || int(kind) >= 32)
            kindsOnRows = false;
        else
            kindMask |= quint32(1) << int(kind);
    }
    const bool kindFilter = !plan.kinds.isEmpty() && kindsOnRows;
    std::vector<bool> extensionAllowed;
    const bool extensionFilter = !plan.extensions.isEmpty();
    const bool afterFilter = plan.modifiedAfter && plan.modifiedAfter->isValid();
    const qint64 afterMsecs = afterFilter ? plan.modifiedAfter->toMSecsSinceEpoch() : 0;
    const bool beforeFilter = plan.modifiedBefore && plan.modifiedBefore->isValid();
    const qint64 beforeMsecs = beforeFilter ? plan.modifiedBefore->toMSecsSinceEpoch() : 0;
    const qint64 minimumBytes = plan.minimumBytes;
    const qint64 maximumBytes = plan.maximumBytes.value_or(std::numeric_limits<qint64>::max());
    // With no words and no fragments of the path, the rows decide every filter exactly (save for
    // dates they cannot compare and extensions beyond their table), and every record they pass
    // scores 1: the plan need not read the record.
    const bool rowsDecide = terms.empty() && pathTerms.empty() && (plan.kinds.isEmpty() || kindsOnRows)
        && (!plan.modifiedAfter || afterFilter) && (!plan.modifiedBefore || beforeFilter);

    BoundedSearchResults results(limit);
    QString path;
    qsizetype base = 0;
    for (const Part& part : m_parts) {
        const qsizetype count = part.size();
        if (extensionFilter) {
            extensionAllowed.clear();
            // Turns the part's extension numbers into yes or no once, so that the loop over
            // records compares no text.
            for (const QString& extension : part.extensions)
                extensionAllowed.push_back(plan.extensions.contains(extension));
        }
        for (Needle& needle : terms)
            findInFolders(needle, part);
        for (Needle& needle : pathTerms)
            findInFolders(needle, part);
        if (terms.size() > 1)
            findInFolders(phrase, part);

        for (qsizetype i = 0; i < count; ++i) {
            const Row& row = part.rows[size_t(i)];
            if (row.displayBytes < minimumBytes || row.displayBytes > maximumBytes)
                continue;
            if (kindFilter && !(kindMask & (quint32(1) << row.kind)))
                continue;
            if (extensionFilter && row.extension != noExtensionId && !extensionAllowed[row.extension])
                continue;
            // The lower bound is inclusive and the upper one exclusive, so a record dated exactly
            // at the upper bound is left out.
            if (!(row.flags & oddDateFlag)) {
                if (afterFilter && ((row.flags & undatedFlag) || row.modifiedMsecs < afterMsecs))
                    continue;
                if (beforeFilter && ((row.flags & undatedFlag) || row.modifiedMsecs >= beforeMsecs))
                    continue;
            }
            if (plan.hiddenOnly && !(row.flags & hiddenFlag))
                continue;
            if (developerOnly && !(row.flags & developerFlag))
                continue;

            if (rowsDecide && !(row.flags & oddDateFlag) && (!extensionFilter || row.extension != noExtensionId)) {
                if (results.couldKeep(1, row.displayBytes))
                    results.insert(records[base + i], 1);
                continue;
            }
            const qint32 folder = part.folderOf[size_t(i)];
            int bestScore = terms.empty() ? 1 : 0;
            if (folder >= 0) {
                const Sketch& s = part.sketches[size_t(i)];
                bool possible = true;
                for (const Needle& needle : pathTerms) {
                    // The prefix ends in "/" and a checkable needle has none, so it must lie
                    // wholly in the folder or wholly in the name; missing from both, it is nowhere
                    // in the path.
                    if (needle.checkable && !inName(needle, s) && !needle.inFolder[size_t(folder)]) {
                        possible = false;
                        break;
                    }
                }
                // The most each word could score: equal to the name or stem 190, at the start
                // 125, a word or a word's start 105, elsewhere in the name 70, only in the
                // folder 30, nowhere but near a word 38.
                const qsizetype nameLength = qsizetype(part.nameStarts[size_t(i) + 1] - part.nameStarts[size_t(i)]);
                const qsizetype extensionLength = row.extension != noExtensionId
                    ? part.extensions[row.extension].size()
                    : records[base + i].fileExtension.size();
                // The dot goes with the extension: "notes.txt" has 9 characters and an extension
                // of 3, so its stem has 5.
                const qsizetype stemLength = extensionLength >= 1 && extensionLength < nameLength
                    ? nameLength - extensionLength - 1
                    : nameLength;
                const Sketch& starts = part.wordStarts[size_t(i)];
                const auto bestInName = [&](const Needle& needle, int whole, int start, int word, int elsewhere) {
                    const qsizetype length = needle.text.size();
                    // Equal to the name or the stem, or at the start of either, is at the
                    // start of the name.
                    if (row.firstCharacters[0] == needle.text[0].unicode()
                        && (length < 2 || row.firstCharacters[1] == needle.text[1].unicode()))
                        return length == nameLength || length == stemLength ? whole : start;
                    if ((needle.start.characters & ~starts.characters) == 0 && (needle.start.pairs & ~starts.pairs) == 0)
                        return word;
                    return elsewhere;
                };
                for (size_t t = 0; possible && t < terms.size(); ++t) {
                    const Needle& needle = terms[t];
                    // Nothing is known about this word, so it counts with the highest value a word
                    // can have.
                    if (!needle.checkable)
                        bestScore += 190;
                    else if (inName(needle, s))
                        bestScore += bestInName(needle, 190, 125, 105, 70);
                    else if (needle.inFolder[size_t(folder)])
                        bestScore += 30;
                    else if (needle.firstCharacter && (starts.characters & needle.firstCharacter)
                        && std::popcount(needle.sketch.pairs & s.pairs) >= needle.sharedPairsNeeded)
                        bestScore += 38;
                    else
                        possible = false;
                }
                if (!possible)
                    continue;
                // The phrase only adds to the estimate; a record without it stays possible. The
                // single word "notes" on "notes.txt" reaches 190 + 220 = 410.
                if (!terms.empty()) {
                    if (!phraseNeedle->checkable)
                        bestScore += 220;
                    else if (inName(*phraseNeedle, s))
                        bestScore += bestInName(*phraseNeedle, 220, 80, 80, 80);
                    else if (phraseNeedle->inFolder[size_t(folder)])
                        bestScore += 30;
                }
            } else {
                // There is no folder to estimate from, so the highest value keeps the record from
                // being dropped on a guess.
                bestScore = std::numeric_limits<int>::max();
            }
            // Stands before the path is put together and the plan is asked, the two costly steps.
            if (!results.couldKeep(bestScore, row.displayBytes))
                continue;

            QStringView pathView;
            if (pathNeeded) {
                if (folder >= 0) {
                    // One string is refilled for each record to reuse its buffer; the view into it
                    // is good only until the next record.
                    path.resize(0);
                    path.append(part.prefix(folder));
                    path.append(part.name(i));
                    pathView = path;
                } else {
                    pathView = *part.wholePaths.constFind(i);
                }
            }
            const FileRecord& record = records[base + i];
            // The plan has the final say: the steps above can let a record through that does not
            // match, and then there is no score and nothing is inserted.
            if (const std::optional<int> score = plan.score(record, part.name(i), pathView, (row.flags & developerFlag) != 0))
                results.insert(record, *score);
        }
        // Moves on by the whole part, however many of its records were skipped, so that base + i
        // stays the position in the full list.
        base += count;
    }
    return results.sortedRecords();
}
