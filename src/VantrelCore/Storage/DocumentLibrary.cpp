/*
 * Picks the documents out of a scan snapshot and lists them newest first. One table ties each kind
 * to its name and extensions, and the lookups by extension, the conversions to and from text and
 * the set of supported extensions are all drawn from it. To build an index, each record has to
 * pass the file and path rules and then have a known extension, before the result is sorted.
 */
#include "VantrelCore/Storage/DocumentLibrary.h"

#include "VantrelCore/Storage/LibraryPathRules.h"

#include <QHash>

#include <algorithm>

namespace {

struct KindTable {
    DocumentAssetKind kind;
    const char16_t* name;
    QSet<QString> extensions;
};

// toString() uses the enum value as an index into this list, so the rows must stay in the order of
// the enum, and a new kind needs its row in the matching position.
const QList<KindTable>& kindTables()
{
    static const QList<KindTable> tables = {
        { DocumentAssetKind::pdf, u"pdf", { "pdf" } },
        { DocumentAssetKind::document, u"document", { "doc", "docm", "docx", "dot", "dotx", "odt", "pages" } },
        { DocumentAssetKind::spreadsheet, u"spreadsheet", { "csv", "numbers", "ods", "tsv", "xls", "xlsb", "xlsm", "xlsx" } },
        { DocumentAssetKind::presentation, u"presentation", { "key", "odp", "pps", "ppsx", "ppt", "pptm", "pptx" } },
        { DocumentAssetKind::text, u"text", { "html", "htm", "log", "markdown", "md", "rtf", "rtfd", "tex", "text", "txt", "xml", "yaml", "yml" } },
        { DocumentAssetKind::ebook, u"ebook", { "azw", "azw3", "epub", "mobi" } },
    };
    return tables;
}

// Turns the table round once, on first use. An extension must stand in one row only, or the later
// row would win.
const QHash<QString, DocumentAssetKind>& kindByExtension()
{
    static const QHash<QString, DocumentAssetKind> table = [] {
        QHash<QString, DocumentAssetKind> result;
        for (const KindTable& entry : kindTables()) {
            for (const QString& extension : entry.extensions)
                result.insert(extension, entry.kind);
        }
        return result;
    }();
    return table;
}

} // namespace

QString toString(DocumentAssetKind kind)
{
    return QString::fromUtf16(kindTables()[int(kind)].name);
}

// Matches the exact lower-case name: "pdf" is found, "PDF" gives nullopt.
std::optional<DocumentAssetKind> documentAssetKindFromString(QStringView raw)
{
    for (const KindTable& entry : kindTables()) {
        if (raw == QStringView(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

qint64 DocumentLibraryIndex::totalBytes() const
{
    qint64 total = 0;
    for (const DocumentAsset& asset : documents)
        total += asset.record.displayBytes();
    return total;
}

// Lower-cases first, so "PDF" and "pdf" give the same kind; an unknown extension gives nullopt.
std::optional<DocumentAssetKind> DocumentLibraryIndexer::kind(QStringView fileExtension)
{
    const auto& table = kindByExtension();
    const auto found = table.constFind(fileExtension.toString().toLower());
    return found == table.constEnd() ? std::nullopt : std::optional(*found);
}

QSet<QString> DocumentLibraryIndexer::supportedExtensions()
{
    QSet<QString> all;
    for (const KindTable& entry : kindTables())
        all.unite(entry.extensions);
    return all;
}

bool DocumentLibraryIndexer::isDocumentPath(QStringView path, QStringView scanRoot, QStringView homePath)
{
    using namespace LibraryPathRules;
    if (!isInScope(path, scanRoot, homePath) || isInHiddenFolder(path))
        return false;
    const QString home = homePath.toString();
    // Cloud folders lie inside Library, which is otherwise left out. With the home folder /home/u,
    // /home/u/Library/CloudStorage/a.pdf gets past the next test and /home/u/Library/Mail/a.pdf
    // does not.
    const bool inCloudStorage = path.startsWith(home + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs/"))
        || path.startsWith(home + QStringLiteral("/Library/CloudStorage/"));
    if (path.contains(u"/Library/") && !inCloudStorage)
        return false;
    // The slashes tie a fragment to a whole folder name, so "/.git/" does not hit "/.github/".
    return !containsAny(path, { u"/.Trash/", u"/node_modules/", u"/Pods/", u"/DerivedData/", u"/.build/", u"/.git/",
        u".app/Contents/", u".framework/", u"/Caches/" });
}

DocumentLibraryIndex DocumentLibraryIndexer::makeIndex(const ScanSnapshot& snapshot, const QString& homePath)
{
    const QString& scanRoot = snapshot.scope().root;
    DocumentLibraryIndex index;
    for (const FileRecord& record : snapshot.records()) {
        if (!LibraryPathRules::isListableFile(record) || !isDocumentPath(record.path, scanRoot, homePath))
            continue;
        if (const std::optional<DocumentAssetKind> found = kind(record.fileExtension))
            index.documents.append({ record, *found });
    }
    const LibraryPathRules::NewestFirst newestFirst;
    // Stable, so documents that compare equal keep the order they have in the snapshot.
    std::stable_sort(index.documents.begin(), index.documents.end(),
        [&](const DocumentAsset& a, const DocumentAsset& b) { return newestFirst(a.record, b.record); });
    return index;
}
