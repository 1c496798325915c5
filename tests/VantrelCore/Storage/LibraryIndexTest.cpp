/*
 * Builds scan snapshots in memory and checks which of their files the document and media indexers
 * list, in what order and with what byte totals. The helpers make records from a path alone, wrap
 * them in a snapshot, run an indexer over it with a fixed home folder, and reduce the result to a
 * list of paths that can be compared directly. No record needs a real file on disk, so the outcome
 * rests on the record fields, the scan root and the home path.
 */
#include "VantrelCore/Storage/DocumentLibrary.h"
#include "VantrelCore/Storage/MediaLibrary.h"
#include "VantrelCore/Storage/StoragePath.h"

#include "support/ScopedDefaultLocale.h"

#include <gtest/gtest.h>

namespace {

// Passed to the indexers explicitly, so the expected paths do not depend on the account that runs
// the tests.
const QString home = QStringLiteral("/home/ann");

// Derives parent, name and extension from the path, so a test states just what it varies. Passing
// nullopt for the time leaves modifiedAt unset, which is how an undated file is made; the default
// is second 1000 after 1970. The kind is always a plain file, and tests that need another kind
// change the returned record.
FileRecord file(const QString& path, qint64 allocated = 4096, std::optional<qint64> modifiedSeconds = 1000)
{
    FileRecord r;
    r.id = QUuid::createUuid();
    r.path = path;
    r.parentPath = StoragePath::parent(path);
    r.name = StoragePath::lastComponent(path);
    r.kind = FileKind::file;
    r.allocatedBytes = allocated;
    r.aggregateAllocatedBytes = allocated;
    r.fileExtension = StoragePath::extension(r.name);
    if (modifiedSeconds)
        r.modifiedAt = QDateTime::fromSecsSinceEpoch(*modifiedSeconds, Qt::UTC);
    return r;
}

// The root is independent of the records: they are taken as given, even when they lie outside it,
// which PathRules relies on.
ScanSnapshot snapshotOf(const QString& root, QList<FileRecord> records)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ScanSnapshot(QUuid::createUuid(), ScanScope(root), now, now, std::move(records), {});
}

// Keeps the index order, so the same helper serves both the membership and the ordering tests.
QStringList listedDocuments(const ScanSnapshot& snapshot)
{
    QStringList result;
    for (const DocumentAsset& asset : DocumentLibraryIndexer::makeIndex(snapshot, home).documents)
        result.append(asset.record.path);
    return result;
}

// Images come before videos here because the two lists are joined in that order; sorting can
// therefore be checked within each list but not across them.
QStringList listedMedia(const ScanSnapshot& snapshot)
{
    const MediaLibraryIndex index = MediaLibraryIndexer::makeIndex(snapshot, home);
    QStringList result;
    for (const MediaAsset& asset : index.images + index.videos)
        result.append(asset.record.path);
    return result;
}

} // namespace

// Puts one file at a time into a snapshot, so a non-empty list means that this very path was
// accepted.
TEST(LibraryIndexTest, PathRules)
{
    // Neighbouring rows differ in one respect to pin down a rule. /home/annie shares its first
    // letters with /home/ann but is not below it, so prefixes must end at a path separator. A
    // hidden folder excludes a.md, while a hidden file name alone does not exclude .a.md. Inside
    // Tool.app the PDF is left out but the PNG is listed as media.
    const struct {
        const char* root;
        const char* path;
        bool document;
        bool media;
    } cases[] = {
        { "/", "/home/ann/Documents/a.pdf", true, false },
        { "/", "/home/annie/a.pdf", false, false },
        { "/", "/home/bob/a.pdf", false, false },
        { "/", "/srv/a.pdf", false, false },
        { "/home/ann/Work", "/home/ann/Work/b.docx", true, false },
        { "/home/ann/Work", "/home/ann/Other/b.docx", false, false },
        { "/home/ann/Work", "/home/ann/Work", false, false }, // in scope, but no listed extension
        { "/", "/home/ann/Library/Mobile Documents/com~apple~CloudDocs/a.pages", true, false },
        { "/", "/home/ann/Library/Mobile Documents/com~apple~CloudDocs/a.jpg", false, false },
        { "/", "/home/ann/Library/Application Support/x/notes.txt", false, false },
        { "/", "/home/ann/Downloads/Tool.app/Contents/help.pdf", false, false },
        { "/", "/home/ann/Downloads/Tool.app/Contents/icon.png", false, true },
        { "/", "/home/ann/Documents/.notes/a.md", false, false },
        { "/", "/home/ann/Documents/.a.md", true, false },
        { "/", "/home/ann/.local/share/Trash/files/a.pdf", false, false },
        { "/", "/home/ann/code/node_modules/x/readme.md", false, false },
        { "/", "/home/ann/code/.git/description.txt", false, false },
        { "/", "/home/ann/Pictures/Trip/IMG_1.JPG", false, true },
        { "/", "/home/ann/Videos/clip.mkv", false, true },
        { "/", "/home/ann/Music/song.mp3", false, false },
    };
    for (const auto& c : cases) {
        const ScanSnapshot snapshot = snapshotOf(c.root, { file(c.path) });
        // Both indexers run on each row, so a path accepted by the wrong one fails too.
        EXPECT_EQ(!listedDocuments(snapshot).isEmpty(), c.document) << c.path;
        EXPECT_EQ(!listedMedia(snapshot).isEmpty(), c.media) << c.path;
    }
}

TEST(LibraryIndexTest, OnlyFirstLinksOfAllocatedFilesAreListed)
{
    // Zero allocated bytes stands for a file whose content takes no space on disk; it must be left
    // out although its name qualifies.
    FileRecord placeholder = file("/home/ann/a.pdf", 0);
    FileRecord duplicate = file("/home/ann/b.pdf");
    duplicate.isHardLinkDuplicate = true;
    FileRecord folder = file("/home/ann/c.pdf");
    folder.kind = FileKind::directory;
    FileRecord link = file("/home/ann/d.pdf");
    link.kind = FileKind::symbolicLink;
    // Five records carry a .pdf name, and four are ruled out by a different field each, so a
    // single survivor shows that the extension alone is not enough.
    const ScanSnapshot snapshot = snapshotOf("/home/ann", { placeholder, duplicate, folder, link, file("/home/ann/e.pdf") });
    EXPECT_EQ(listedDocuments(snapshot), QStringList({ "/home/ann/e.pdf" }));
}

// The lookup ignores case and answers with no kind for an extension outside its own set. The set
// sizes are pinned, so adding or dropping an extension means changing the numbers here as well.
TEST(LibraryIndexTest, KindsByExtension)
{
    EXPECT_EQ(MediaLibraryIndexer::kind(u"JPG"), MediaAssetKind::image);
    EXPECT_EQ(MediaLibraryIndexer::kind(u"Jpg"), MediaAssetKind::image);
    EXPECT_EQ(MediaLibraryIndexer::kind(u"webm"), MediaAssetKind::video);
    EXPECT_EQ(DocumentLibraryIndexer::kind(u"PDF"), DocumentAssetKind::pdf);
    EXPECT_EQ(DocumentLibraryIndexer::kind(u"tsv"), DocumentAssetKind::spreadsheet);
    EXPECT_FALSE(DocumentLibraryIndexer::kind(u"mp3"));
    EXPECT_FALSE(MediaLibraryIndexer::kind(u"mp3"));
    EXPECT_EQ(DocumentLibraryIndexer::supportedExtensions().size(), 40);
    EXPECT_EQ(MediaLibraryIndexer::imageExtensions().size(), 17);
    EXPECT_EQ(MediaLibraryIndexer::videoExtensions().size(), 17);
}

TEST(LibraryIndexTest, NewestFirstThenNamesByNumberAndUndatedLast)
{
    // The input order is deliberately not the expected one. Time decides first: 900, then the two
    // at 500, then 100, then the undated files. The tie at 500 is settled by name with digits read
    // as numbers, so file2 precedes file10, although plain text order would reverse them.
    const ScanSnapshot snapshot = snapshotOf("/home/ann", {
        file("/home/ann/undated b.txt", 4096, std::nullopt),
        file("/home/ann/file10.txt", 4096, 500),
        file("/home/ann/undated A.txt", 4096, std::nullopt),
        file("/home/ann/old.txt", 4096, 100),
        file("/home/ann/file2.txt", 4096, 500),
        file("/home/ann/new.txt", 4096, 900),
    });
    // Equal times leave the name to decide, and the mixed case shows that letter case must not:
    // "trip 9" precedes "Trip 10".
    const ScanSnapshot pictures = snapshotOf("/home/ann", {
        file("/home/ann/Pictures/Trip 10.jpg", 4096, 500),
        file("/home/ann/Pictures/trip 9.jpg", 4096, 500),
        file("/home/ann/Pictures/clip 10.mp4", 4096, 500),
        file("/home/ann/Pictures/Clip 9.mp4", 4096, 500),
    });
    // The same order must come out under each default locale, and the locale name is printed to
    // tell which one failed.
    for (const QLocale& locale : orderingLocales()) {
        const ScopedDefaultLocale scoped(locale);
        EXPECT_EQ(listedDocuments(snapshot), QStringList({ "/home/ann/new.txt", "/home/ann/file2.txt",
            "/home/ann/file10.txt", "/home/ann/old.txt", "/home/ann/undated A.txt", "/home/ann/undated b.txt" }))
            << locale.name().toStdString();
        EXPECT_EQ(listedMedia(pictures), QStringList({ "/home/ann/Pictures/trip 9.jpg", "/home/ann/Pictures/Trip 10.jpg",
            "/home/ann/Pictures/Clip 9.mp4", "/home/ann/Pictures/clip 10.mp4" }))
            << locale.name().toStdString();
    }
}

TEST(LibraryIndexTest, Totals)
{
    // The sizes are distinct so that a file counted in the wrong total shows: images 100 + 5 =
    // 105, video 30, together 135, and documents 7 + 11 = 18.
    const ScanSnapshot snapshot = snapshotOf("/home/ann", { file("/home/ann/a.png", 100), file("/home/ann/b.mov", 30),
        file("/home/ann/c.gif", 5), file("/home/ann/d.pdf", 7), file("/home/ann/e.odt", 11) });
    const MediaLibraryIndex media = MediaLibraryIndexer::makeIndex(snapshot, home);
    EXPECT_EQ(media.imageBytes(), 105);
    EXPECT_EQ(media.videoBytes(), 30);
    EXPECT_EQ(media.totalBytes(), 135);
    EXPECT_EQ(DocumentLibraryIndexer::makeIndex(snapshot, home).totalBytes(), 18);
    EXPECT_EQ(MediaLibraryIndex::empty().totalBytes(), 0);
    EXPECT_EQ(DocumentLibraryIndex::empty().totalBytes(), 0);
    // A snapshot without records must give an index equal to the empty one.
    EXPECT_EQ(DocumentLibraryIndexer::makeIndex(snapshotOf("/x", {}), home), DocumentLibraryIndex::empty());
}
