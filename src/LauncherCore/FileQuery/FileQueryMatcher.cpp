/*
 * Judges single files against a FileQuery. The constructor folds the name terms once; each file
 * then passes through checks that go from cheap to dear: name, size, date and, last, the kind,
 * which needs a MIME lookup. Verdicts on kinds are kept per MIME type inside the matcher and
 * written by const methods without a lock, so threads must not share one. The same MIME rules can
 * also be asked without a query, as a set of bits.
 */
#include "LauncherCore/FileQuery/FileQueryMatcher.h"

namespace {

using Kind = FileQuery::Kind;

// Ancestors count too, so a type whose own name has another prefix still belongs to the family of
// a type it derives from.
bool hasFamily(const QMimeType& mime, QStringView family)
{
    if (mime.name().startsWith(family))
        return true;
    for (const QString& ancestor : mime.allAncestors()) {
        if (ancestor.startsWith(family))
            return true;
    }
    return false;
}

// Compares the type and its aliases but not its parents: a document format that derives from
// application/zip is not found in a list that holds application/zip.
bool isOneOf(const QMimeType& mime, const QStringList& names)
{
    if (names.contains(mime.name()))
        return true;
    for (const QString& alias : mime.aliases()) {
        if (names.contains(alias))
            return true;
    }
    return false;
}

bool inheritsAny(const QMimeType& mime, const QStringList& names)
{
    for (const QString& name : names) {
        if (mime.inherits(name))
            return true;
    }
    return false;
}

// Office and page-layout formats; plain text of any sort counts as a document too.
const QStringList documentTypes { "application/pdf", "application/msword", "application/vnd.ms-excel",
                                  "application/vnd.ms-powerpoint", "application/rtf", "application/epub+zip",
                                  "application/vnd.apple.pages", "application/vnd.apple.numbers",
                                  "application/vnd.apple.keynote", "application/x-iwork-pages-sffpages",
                                  "application/x-iwork-numbers-sffnumbers", "application/x-iwork-keynote-sffkey" };
// Compared with the start of the type's name, which takes in whole families such as
// application/vnd.oasis.opendocument.text without listing each member.
const QStringList documentPrefixes { "application/vnd.oasis.opendocument.", "application/vnd.openxmlformats-officedocument.",
                                     "application/vnd.ms-word", "application/vnd.ms-excel", "application/vnd.ms-powerpoint" };

const QStringList appTypes { "application/x-desktop", "application/vnd.appimage", "application/x-iso9660-appimage",
                             "application/vnd.flatpak" };

// Archives by exact type: many document formats are zip files inside and must not count.
const QStringList archiveTypes { "application/zip", "application/x-tar", "application/x-7z-compressed",
                                 "application/vnd.rar", "application/x-rar", "application/x-archive",
                                 "application/x-cpio", "application/x-lha", "application/x-arj",
                                 "application/vnd.debian.binary-package", "application/x-rpm", "application/x-xar",
                                 "application/vnd.ms-cab-compressed", "application/x-cd-image",
                                 "application/x-raw-disk-image", "application/x-apple-diskimage" };
// Compressed streams, and the tar files compressed with them.
const QStringList compressionTypes { "application/gzip", "application/x-bzip", "application/x-bzip2",
                                     "application/x-xz", "application/zstd", "application/x-lzma",
                                     "application/x-lzip", "application/x-compress" };

const QStringList sourceCodeTypes {
    "text/x-csrc", "text/x-chdr", "text/x-c++src", "text/x-c++hdr", "text/x-objcsrc", "text/x-objc++src",
    "text/x-csharp", "text/x-java", "text/x-kotlin", "text/x-scala", "text/x-go", "text/rust", "text/x-rust",
    "text/x-python", "text/x-python3", "application/x-shellscript", "application/javascript", "text/javascript",
    "application/x-typescript", "text/x-typescript", "application/x-php", "application/x-ruby", "application/x-perl",
    "text/x-perl", "text/x-lua", "text/x-haskell", "text/x-ocaml", "text/x-erlang", "text/x-elixir", "text/x-dsrc",
    "text/x-vala", "text/x-pascal", "text/x-fortran", "text/x-swift", "text/x-makefile", "text/x-cmake",
    "application/sql", "text/x-sql", "text/css", "text/x-scss", "text/x-sass", "text/x-qml", "text/x-tcl",
    "text/x-matlab", "text/x-r", "text/x-nim", "text/x-zig", "text/x-dart", "application/x-m4"
};

} // namespace

FileQueryMatcher::Facts FileQueryMatcher::Facts::of(const QFileInfo& info)
{
    return Facts { info.filePath(), info.isDir(), info.isDir() ? 0 : info.size(), info.lastModified() };
}

FileQueryMatcher::FileQueryMatcher(const FileQuery& query) : m_query(query)
{
    for (const QString& term : query.nameTerms) {
        QString pattern = term;
        // Terms are folded in the same way as the names, since both sides need the same form to
        // compare. A term of asterisks alone becomes empty, and an empty term is held by every
        // name.
        pattern.remove(u'*');
        m_terms.append(folded(pattern));
    }
    // Kept as a flag because with no terms and no bounds each check would pass, and every file
    // would match.
    m_matchesNothing = query.nameTerms.isEmpty() && !query.minBytes && !query.maxBytes && !query.kind
                       && !query.modifiedAfter && !query.modifiedBefore;
}

QString FileQueryMatcher::folded(const QString& text)
{
    // Form D splits é into e and a combining accent; dropping the non-spacing marks leaves the
    // plain letter.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result.toCaseFolded();
}

bool FileQueryMatcher::matchesName(const QString& fileName) const
{
    // Comes before the check for no terms, which would otherwise accept every name for an empty
    // query.
    if (m_matchesNothing)
        return false;
    if (m_terms.isEmpty())
        return true;
    const QString name = folded(fileName);
    // All terms must occur, in any order and anywhere in the name.
    for (const QString& term : m_terms) {
        if (!name.contains(term))
            return false;
    }
    return true;
}

bool FileQueryMatcher::mimeMatches(Kind kind, const QMimeType& mime)
{
    switch (kind) {
    case Kind::pdf:
        return mime.inherits(QStringLiteral("application/pdf"));
    case Kind::image:
    case Kind::screenshot:
        return hasFamily(mime, u"image/");
    case Kind::video:
        return hasFamily(mime, u"video/");
    case Kind::audio:
        return hasFamily(mime, u"audio/");
    case Kind::document: {
        if (mime.inherits(QStringLiteral("text/plain")) || isOneOf(mime, documentTypes))
            return true;
        for (const QString& prefix : documentPrefixes) {
            if (mime.name().startsWith(prefix))
                return true;
        }
        return false;
    }
    case Kind::folder:
        return mime.inherits(QStringLiteral("inode/directory"));
    case Kind::app:
        return isOneOf(mime, appTypes);
    case Kind::archive:
        // Archives are matched by exact type, compression formats by inheritance too, so a tar
        // file packed with gzip counts through its parent application/gzip.
        return isOneOf(mime, archiveTypes) || inheritsAny(mime, compressionTypes);
    case Kind::code:
        return isOneOf(mime, sourceCodeTypes);
    }
    return false;
}

// Bits follow the declaration order of Kind. image/png is an image (1) and may be a screenshot
// (8), so it gives 2 + 256 = 258. The file index stores this value for each file, and the 16 bits
// have to hold all the kinds.
quint16 FileQueryMatcher::kindsOf(const QMimeType& mime)
{
    quint16 kinds = 0;
    for (const Kind kind : FileQuery::allKinds()) {
        if (kind != Kind::folder && mimeMatches(kind, mime))
            kinds |= quint16(1u << int(kind));
    }
    return kinds;
}

bool FileQueryMatcher::matchesKind(const QString& path, bool isDirectory) const
{
    if (!m_query.kind)
        return true;
    // Folders are settled without a MIME type: they match the folder kind and no other.
    if (*m_query.kind == Kind::folder)
        return isDirectory;
    if (isDirectory)
        return false;
    // By name only: reading every file's first bytes would make a walk far slower.
    const QMimeType mime = m_mimeDatabase.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The kind asked for is fixed for the life of the matcher, so the name of the type is enough
    // as the key.
    auto verdict = m_mimeVerdicts.constFind(mime.name());
    if (verdict == m_mimeVerdicts.cend())
        verdict = m_mimeVerdicts.insert(mime.name(), mimeMatches(*m_query.kind, mime));
    if (!*verdict)
        return false;
    if (*m_query.kind == Kind::screenshot) {
        // An image counts as a screenshot by its own name or by the folder right above it: both
        // "Screenshot 1.png" and "Screenshots/a.png" pass.
        const QString name = path.section(u'/', -1);
        const QString folder = path.section(u'/', -2, -2);
        return name.startsWith(QStringLiteral("Screenshot"), Qt::CaseInsensitive)
               || folder.compare(QStringLiteral("Screenshots"), Qt::CaseInsensitive) == 0;
    }
    return true;
}

bool FileQueryMatcher::matches(const Facts& file) const
{
    if (m_matchesNothing)
        return false;
    if (!matchesName(file.path.section(u'/', -1)))
        return false;
    // Sizes are known for files only, like in the metadata store.
    if ((m_query.minBytes || m_query.maxBytes) && file.isDirectory)
        return false;
    if (m_query.minBytes && file.size < *m_query.minBytes)
        return false;
    if (m_query.maxBytes && file.size > *m_query.maxBytes)
        return false;
    // A file without a valid date fails any date bound.
    if (m_query.modifiedAfter && !(file.modified.isValid() && file.modified >= *m_query.modifiedAfter))
        return false;
    if (m_query.modifiedBefore && !(file.modified.isValid() && file.modified < *m_query.modifiedBefore))
        return false;
    return matchesKind(file.path, file.isDirectory);
}
