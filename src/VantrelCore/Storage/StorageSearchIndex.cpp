#include "VantrelCore/Storage/StorageSearchIndex.h"

#include "VantrelCore/Storage/BoundedSearchResults.h"
#include "VantrelCore/Storage/StorageSearchPlan.h"

#include <bit>
#include <limits>

namespace {

int characterBucket(char16_t c)
{
    return int((quint32(c) * 0x9E3779B1u) >> 26);
}

int pairBucket(char16_t a, char16_t b)
{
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

} // namespace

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

StorageSearchIndex::StorageSearchIndex(const QList<FileRecord>& records)
{
    const qsizetype count = records.size();
    qsizetype nameLength = 0;
    for (const FileRecord& record : records)
        nameLength += record.name.size();
    m_names.reserve(nameLength + 16);
    m_nameStarts.reserve(size_t(count) + 1);
    m_sketches.reserve(size_t(count));
    m_folderOf.reserve(size_t(count));
    m_developerPaths.reserve(size_t(count));
    m_prefixStarts.push_back(0);

    // Whether folding is lower-casing for plain ASCII text (not so under a Turkic locale).
    const bool asciiFoldsByCase = StorageSearchPlan::fold(u"AZIaz") == u"aziaz";
    m_rows.reserve(size_t(count));
    QHash<QString, quint16> extensionIds;
    QHash<QString, qint32> folders;
    std::vector<bool> folderIsAscii;
    std::vector<bool> developerFolders;
    const QChar* lastParentData = nullptr;
    qsizetype lastParentSize = -1;
    qint32 lastFolder = -1;

    for (qsizetype i = 0; i < count; ++i) {
        const FileRecord& record = records[i];
        Row& row = m_rows.emplace_back();
        row.displayBytes = record.displayBytes();
        row.kind = quint8(record.kind);
        if (record.isHidden)
            row.flags |= hiddenFlag;
        if (!record.modifiedAt)
            row.flags |= undatedFlag;
        else if (!record.modifiedAt->isValid())
            row.flags |= oddDateFlag;
        else
            row.modifiedMsecs = record.modifiedAt->toMSecsSinceEpoch();
        const auto knownExtension = extensionIds.constFind(record.fileExtension);
        if (knownExtension != extensionIds.constEnd()) {
            row.extension = *knownExtension;
        } else if (m_extensions.size() < noExtensionId) {
            row.extension = quint16(m_extensions.size());
            extensionIds.insert(record.fileExtension, row.extension);
            m_extensions.append(record.fileExtension);
        } else {
            row.extension = noExtensionId;
        }
        const qsizetype start = m_names.size();
        m_nameStarts.push_back(quint32(start));
        const bool asciiName = asciiFoldsByCase && isPlainAscii(record.name);
        if (asciiName) {
            for (const QChar c : record.name) {
                const char16_t u = c.unicode();
                m_names.append(QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u));
            }
        } else {
            m_names.append(StorageSearchPlan::fold(record.name));
        }
        const QStringView foldedName = QStringView(m_names).sliced(start);
        row.firstCharacter = foldedName.isEmpty() ? 0 : foldedName[0].unicode();
        m_sketches.push_back(sketch(foldedName));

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
                    folder = qint32(m_prefixStarts.size() - 1);
                    folders.insert(parent, folder);
                    m_prefixes.append(StorageSearchPlan::fold(parent));
                    if (parent != u"/")
                        m_prefixes.append(u'/');
                    m_prefixStarts.push_back(quint32(m_prefixes.size()));
                    m_prefixSketches.push_back(sketch(prefix(folder)));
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
            bool regular = path.size() == prefixLength + record.name.size() && path.startsWith(parent)
                && path[prefixLength - 1] == u'/' && path.sliced(prefixLength) == record.name;
            if (regular && !(asciiName && folderIsAscii[size_t(folder)]))
                regular = StorageSearchPlan::fold(path) == prefix(folder).toString().append(foldedName);
            if (!regular)
                folder = -1;
        }
        m_folderOf.push_back(folder);
        if (folder >= 0) {
            m_developerPaths.push_back(developerFolders[size_t(folder)] || StorageSearchPlan::isDeveloperStorage(foldedName));
        } else {
            const QString whole = StorageSearchPlan::fold(record.path);
            m_developerPaths.push_back(StorageSearchPlan::isDeveloperStorage(whole));
            m_wholePaths.insert(i, whole);
        }
    }
    m_nameStarts.push_back(quint32(m_names.size()));
}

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
        std::vector<bool> inFolder;
        quint64 firstCharacter = 0; // for the near-word rule; 0 when it does not apply
        int sharedPairsNeeded = 0;
    };
    const auto makeNeedle = [&](const QString& text, bool nearWordsCount) {
        Needle needle;
        needle.text = text;
        // Text with "/" may run across the folder and the name; such a needle rules out nothing.
        needle.checkable = !text.isEmpty() && !text.contains(u'/');
        if (!needle.checkable)
            return needle;
        needle.sketch = sketch(text);
        const size_t folderCount = m_prefixSketches.size();
        needle.inFolder.resize(folderCount);
        for (size_t f = 0; f < folderCount; ++f) {
            const Sketch& s = m_prefixSketches[f];
            if ((needle.sketch.characters & ~s.characters) == 0 && (needle.sketch.pairs & ~s.pairs) == 0)
                needle.inFolder[f] = prefix(qint32(f)).contains(text);
        }
        if (nearWordsCount && text.size() >= 4) {
            // A word within k edits of the text keeps all but at most 2k of its character
            // pairs, so all but 2k of the text's pair buckets show in the name's sketch.
            const int limit = text.size() >= 8 ? 2 : 1;
            needle.firstCharacter = quint64(1) << characterBucket(text[0].unicode());
            needle.sharedPairsNeeded = std::popcount(needle.sketch.pairs) - 2 * limit;
        }
        return needle;
    };
    const auto inName = [](const Needle& needle, const Sketch& s) {
        return (needle.sketch.characters & ~s.characters) == 0 && (needle.sketch.pairs & ~s.pairs) == 0;
    };

    std::vector<Needle> terms;
    for (const QString& term : plan.terms)
        terms.push_back(makeNeedle(term, true));
    std::vector<Needle> pathTerms;
    bool developerOnly = false;
    for (const QString& term : plan.pathTerms) {
        if (term == StorageSearchPlan::developerStorageMarker)
            developerOnly = true;
        else
            pathTerms.push_back(makeNeedle(term, false));
    }
    const bool pathNeeded = !terms.empty() || !pathTerms.empty();
    Needle phrase;
    if (terms.size() > 1)
        phrase = makeNeedle(plan.terms.join(u' '), false);
    const Needle* phraseNeedle = terms.size() == 1 ? &terms.front() : &phrase;

    // The filters again on the packed rows; what they pass, the plan itself judges.
    quint32 kindMask = 0;
    bool kindsOnRows = true;
    for (const FileKind kind : plan.kinds) {
        if (int(kind) < 0 || int(kind) >= 32)
            kindsOnRows = false;
        else
            kindMask |= quint32(1) << int(kind);
    }
    const bool kindFilter = !plan.kinds.isEmpty() && kindsOnRows;
    std::vector<bool> extensionAllowed;
    const bool extensionFilter = !plan.extensions.isEmpty();
    if (extensionFilter) {
        extensionAllowed.reserve(size_t(m_extensions.size()));
        for (const QString& extension : m_extensions)
            extensionAllowed.push_back(plan.extensions.contains(extension));
    }
    const bool afterFilter = plan.modifiedAfter && plan.modifiedAfter->isValid();
    const qint64 afterMsecs = afterFilter ? plan.modifiedAfter->toMSecsSinceEpoch() : 0;
    const bool beforeFilter = plan.modifiedBefore && plan.modifiedBefore->isValid();
    const qint64 beforeMsecs = beforeFilter ? plan.modifiedBefore->toMSecsSinceEpoch() : 0;
    const qint64 minimumBytes = plan.minimumBytes;
    const qint64 maximumBytes = plan.maximumBytes.value_or(std::numeric_limits<qint64>::max());

    BoundedSearchResults results(limit);
    QString path;
    const qsizetype count = records.size();
    for (qsizetype i = 0; i < count; ++i) {
        const Row& row = m_rows[size_t(i)];
        if (row.displayBytes < minimumBytes || row.displayBytes > maximumBytes)
            continue;
        if (kindFilter && !(kindMask & (quint32(1) << row.kind)))
            continue;
        if (extensionFilter && row.extension != noExtensionId && !extensionAllowed[row.extension])
            continue;
        if (!(row.flags & oddDateFlag)) {
            if (afterFilter && ((row.flags & undatedFlag) || row.modifiedMsecs < afterMsecs))
                continue;
            if (beforeFilter && ((row.flags & undatedFlag) || row.modifiedMsecs >= beforeMsecs))
                continue;
        }
        if (plan.hiddenOnly && !(row.flags & hiddenFlag))
            continue;
        if (developerOnly && !m_developerPaths[size_t(i)])
            continue;

        const qint32 folder = m_folderOf[size_t(i)];
        int bestScore = terms.empty() ? 1 : 0;
        if (folder >= 0) {
            const Sketch& s = m_sketches[size_t(i)];
            bool possible = true;
            for (const Needle& needle : pathTerms) {
                if (needle.checkable && !inName(needle, s) && !needle.inFolder[size_t(folder)]) {
                    possible = false;
                    break;
                }
            }
            // The most each word could score: equal to the name or stem 190, at the start 125,
            // elsewhere in the name 105, only in the folder 30, nowhere but near a word 38.
            const qsizetype nameLength = qsizetype(m_nameStarts[size_t(i) + 1] - m_nameStarts[size_t(i)]);
            const qsizetype extensionLength = row.extension != noExtensionId
                ? m_extensions[row.extension].size()
                : records[i].fileExtension.size();
            const qsizetype stemLength = extensionLength >= 1 && extensionLength < nameLength
                ? nameLength - extensionLength - 1
                : nameLength;
            const auto bestInName = [&](const Needle& needle, int whole, int start, int elsewhere) {
                const qsizetype length = needle.text.size();
                if (length == nameLength || length == stemLength)
                    return whole;
                return nameLength > 0 && row.firstCharacter == needle.text[0].unicode() ? start : elsewhere;
            };
            for (size_t t = 0; possible && t < terms.size(); ++t) {
                const Needle& needle = terms[t];
                if (!needle.checkable)
                    bestScore += 190;
                else if (inName(needle, s))
                    bestScore += bestInName(needle, 190, 125, 105);
                else if (needle.inFolder[size_t(folder)])
                    bestScore += 30;
                else if (needle.firstCharacter && (s.characters & needle.firstCharacter)
                    && std::popcount(needle.sketch.pairs & s.pairs) >= needle.sharedPairsNeeded)
                    bestScore += 38;
                else
                    possible = false;
            }
            if (!possible)
                continue;
            if (!terms.empty()) {
                if (!phraseNeedle->checkable)
                    bestScore += 220;
                else if (inName(*phraseNeedle, s))
                    bestScore += bestInName(*phraseNeedle, 220, 80, 80);
                else if (phraseNeedle->inFolder[size_t(folder)])
                    bestScore += 30;
            }
        } else {
            bestScore = std::numeric_limits<int>::max();
        }
        if (!results.couldKeep(bestScore, row.displayBytes))
            continue;

        QStringView pathView;
        if (pathNeeded) {
            if (folder >= 0) {
                path.resize(0);
                path.append(prefix(folder));
                path.append(name(i));
                pathView = path;
            } else {
                pathView = *m_wholePaths.constFind(i);
            }
        }
        if (const std::optional<int> score = plan.score(records[i], name(i), pathView, m_developerPaths[size_t(i)]))
            results.insert(records[i], *score);
    }
    return results.sortedRecords();
}
