/*
 * Runs the scanner over real files, folders, links and pipes built in a StorageTestTree, then
 * compares the records with what lstat reports for the same paths. Most tests go through scanNow,
 * whose ScanRun holds the events in order and either a snapshot or an error; the stream test also
 * drives DiskScanner directly to cover next, cancel and the cancel callback. Expected sizes are
 * measured on disk rather than written down, since block allocation differs between file systems.
 * Two tests depend on the machine: one needs a FUSE mount, the other root or a user namespace, and
 * both accept its absence.
 */
#include "VantrelCore/Storage/DiskScanner.h"
#include "VantrelCore/Storage/SafetyPolicy.h"

#include "StorageTestTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

using namespace std::chrono_literals;

namespace {

// Gives the space an item takes on disk, independently of the scanner, so the tests have something
// to compare allocatedBytes with. It uses lstat, so a symbolic link is measured itself and not its
// target.
qint64 allocatedOf(const QString& path)
{
    struct stat status {};
    ::lstat(StoragePath::toBytes(path).constData(), &status);
    // st_blocks counts units of 512 bytes whatever block size the file system uses, so 8 blocks
    // mean 4096 bytes.
    return qint64(status.st_blocks) * 512;
}

// Turns the records' absolute paths into paths below root, keeping snapshot order so that a
// comparison also checks the sorting. The root must come without a trailing slash: with "/tmp/t",
// the path "/tmp/t/b/c" loses 7 characters and becomes "b/c", while the root itself becomes ".".
QStringList recordedPaths(const ScanSnapshot& snapshot, const QString& root)
{
    QStringList result;
    for (const FileRecord& r : snapshot.records())
        result.append(r.path == root ? QStringLiteral(".") : r.path.mid(root.size() + 1));
    return result;
}

} // namespace

TEST(DiskScannerTest, RecordsEveryItemOrderedByPathWithSizesAddedUp)
{
    StorageTestTree tree;
    tree.file("b/big.dat", 3 * 1024 * 1024);
    tree.file("b/tiny.dat", 1);
    tree.file("a.txt", 5000);
    tree.file("b/c/deep.bin", 70000);
    tree.folder("Tool.APP/Contents");
    tree.file("Tool.APP/Contents/x", 10);
    tree.file(".hidden", 1);
    tree.symlink("link", tree.path("b/big.dat"));
    tree.symlink("dangling", tree.path("nowhere"));
    // A named pipe is neither file, folder nor link, so it exercises FileKind::other. Opening it
    // for reading could block, so the scan has to get by without doing that.
    ASSERT_EQ(::mkfifo(tree.bytes("pipe").constData(), 0644), 0);

    const ScanRun run = scanNow(tree.root());
    ASSERT_FALSE(run.error) << run.error->message.toStdString();
    const ScanSnapshot* snapshot = run.snapshot();
    ASSERT_TRUE(snapshot);
    // Upper case sorts before lower case here because the order is by byte: "Tool.APP" comes
    // before "a.txt". The dangling link and the pipe are listed like any other item.
    EXPECT_EQ(recordedPaths(*snapshot, tree.root()),
        QStringList({ ".", ".hidden", "Tool.APP", "Tool.APP/Contents", "Tool.APP/Contents/x", "a.txt", "b", "b/big.dat",
            "b/c", "b/c/deep.bin", "b/tiny.dat", "dangling", "link", "pipe" }));

    const FileRecord root = *snapshot->record(tree.root());
    EXPECT_FALSE(root.parentPath);
    // Children of no parent are the top of the tree, which is the scanned root alone.
    EXPECT_EQ(snapshot->children(std::nullopt).size(), 1);
    qint64 everything = 0;
    // Adding up each record's own bytes gives the expected total only because this tree has no
    // hard links; a second name for the same file would be added twice here, though the scanner
    // counts it once.
    for (const FileRecord& r : snapshot->records()) {
        EXPECT_EQ(r.allocatedBytes, allocatedOf(r.path)) << r.path.toStdString();
        EXPECT_TRUE(r.identity);
        if (r.path != tree.root()) {
            EXPECT_EQ(r.parentPath, StoragePath::parent(r.path));
        }
        everything += r.allocatedBytes;
    }
    EXPECT_EQ(root.aggregateAllocatedBytes, everything);
    EXPECT_EQ(snapshot->totalAllocatedBytes(), everything);
    const FileRecord b = *snapshot->record(tree.path("b"));
    // A folder's aggregate includes its own blocks and those of nested folders, not just file
    // contents: b itself, its two files, b/c and the file inside b/c.
    EXPECT_EQ(b.aggregateAllocatedBytes, allocatedOf(tree.path("b")) + allocatedOf(tree.path("b/big.dat"))
            + allocatedOf(tree.path("b/tiny.dat")) + allocatedOf(tree.path("b/c")) + allocatedOf(tree.path("b/c/deep.bin")));

    const FileRecord link = *snapshot->record(tree.path("link"));
    EXPECT_EQ(link.kind, FileKind::symbolicLink);
    // The target takes 3 MiB, so a link below 1 MiB shows that it was not followed.
    EXPECT_LT(link.allocatedBytes, 1024 * 1024);
    EXPECT_EQ(snapshot->record(tree.path("dangling"))->kind, FileKind::symbolicLink);
    EXPECT_EQ(snapshot->record(tree.path("pipe"))->kind, FileKind::other);
    // The folder is called "Tool.APP", so being a package and having the extension "app" show that
    // letter case is ignored in the match and lowered in the record.
    EXPECT_EQ(snapshot->record(tree.path("Tool.APP"))->kind, FileKind::package);
    EXPECT_EQ(snapshot->record(tree.path("Tool.APP"))->fileExtension, "app");
    EXPECT_EQ(snapshot->record(tree.path("Tool.APP"))->risk, RiskLevel::high);
    EXPECT_TRUE(snapshot->record(tree.path(".hidden"))->isHidden);
    EXPECT_EQ(snapshot->record(tree.path(".hidden"))->risk, RiskLevel::high);
    const FileRecord text = *snapshot->record(tree.path("a.txt"));
    EXPECT_EQ(text.logicalBytes, 5000);
    EXPECT_EQ(text.name, "a.txt");
    EXPECT_EQ(text.fileExtension, "txt");
    EXPECT_FALSE(text.isCloudPlaceholder);
    EXPECT_TRUE(text.modifiedAt);
    // Ten minutes of slack in either direction allows for a slow run or a file system clock that
    // differs slightly from the system's.
    EXPECT_LE(qAbs(text.modifiedAt->toDateTime().secsTo(QDateTime::currentDateTimeUtc())), 600);
}

// Modification times keep the nanoseconds the file system keeps, before 1970 too.
TEST(DiskScannerTest, ModificationTimesKeepTheirNanoseconds)
{
    StorageTestTree tree;
    // The early time is stored as whole seconds rounded down plus a positive nanosecond part:
    // -86401 s and 999999999 ns mean one nanosecond before -86400 s. Code that rounds negative
    // seconds towards zero or expects a negative fraction would get this case wrong.
    tree.file("precise.txt", 10);
    tree.file("early.txt", 10);
    const struct {
        const char* name;
        struct timespec time;
    } cases[] = { { "precise.txt", { 1'700'000'000, 123'456'789 } }, { "early.txt", { -86'401, 999'999'999 } } };
    for (const auto& c : cases) {
        // utimensat takes the access time first and the modification time second; both get the
        // same value here, and the scan is checked for the second.
        const struct timespec times[2] = { c.time, c.time };
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.bytes(QString::fromLatin1(c.name)).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    const ScanRun run = scanNow(tree.root());
    ASSERT_TRUE(run.snapshot());
    for (const auto& c : cases) {
        EXPECT_EQ(run.snapshot()->record(tree.path(QString::fromLatin1(c.name)))->modifiedAt,
            FileTime(c.time.tv_sec, qint32(c.time.tv_nsec)))
            << c.name;
    }
}

// Records come in the byte order of their whole paths, where a folder's contents ("b/x") sort
// after names that continue with a byte below "/" ("b c", "b-c", "b.d") and before those above.
TEST(DiskScannerTest, PathOrderPlacesFolderContentsByTheSlash)
{
    StorageTestTree tree;
    // The names put bytes on both sides of "/" (0x2F): space, "!", "-" and "." lie below it, "0"
    // and letters above. The same clash recurs one level down, where "b/x-y" and "b/x.y" must come
    // between "b/x" and "b/x/inner", so finishing each folder before its next sibling would give
    // the wrong order.
    for (const char* name : { "b/x/inner/f", "b/x-y/z", "b/x.y", "b c", "b-c", "b.d", "b0", "ba/q", "b!", "a/b/c/d" })
        tree.file(QString::fromLatin1(name), 1);

    const ScanRun run = scanNow(tree.root());
    ASSERT_TRUE(run.snapshot());
    // The order is checked on bytes because QString compares UTF-16 units, which can rank some
    // names differently from their encoded form.
    QList<QByteArray> paths;
    for (const FileRecord& r : run.snapshot()->records())
        paths.append(StoragePath::toBytes(r.path));
    QList<QByteArray> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(paths, sorted);
    EXPECT_EQ(recordedPaths(*run.snapshot(), tree.root()),
        QStringList({ ".", "a", "a/b", "a/b/c", "a/b/c/d", "b", "b c", "b!", "b-c", "b.d", "b/x", "b/x-y", "b/x-y/z",
            "b/x.y", "b/x/inner", "b/x/inner/f", "b0", "ba", "ba/q" }));
}

TEST(DiskScannerTest, EventsComeInOrderWithProgressEvery2048Items)
{
    StorageTestTree tree;
    tree.folder("many");
    // With the folder "many" this makes 5000 items below the root, a number that is not a multiple
    // of 2048, so a last, partial step must be reported too.
    for (int i = 0; i < 4999; ++i)
        tree.file(QStringLiteral("many/f%1").arg(i), 1);

    const ScanRun run = scanNow(tree.root());
    ASSERT_FALSE(run.error);
    ASSERT_GE(run.events.size(), 3);
    EXPECT_EQ(*run.events.first().startedScope(), ScanScope(tree.root()));
    const QList<ScanProgress> progress = run.progress();
    // The four reports are the first item, two full steps of 2048, and the final total of 5000.
    // The root is not counted in filesSeen, yet it has a record, hence 5001 records below.
    ASSERT_EQ(progress.size(), 4);
    EXPECT_EQ(progress[0].filesSeen, 1);
    EXPECT_EQ(progress[1].filesSeen, 2048);
    EXPECT_EQ(progress[2].filesSeen, 4096);
    EXPECT_EQ(progress[3].filesSeen, 5000);
    // The closing report names the root, as the walk has ended there, while the first names the
    // item that was just seen.
    EXPECT_EQ(progress[3].currentPath, tree.root());
    EXPECT_EQ(progress[0].currentPath, tree.path("many"));
    EXPECT_TRUE(run.events.last().completedSnapshot());
    EXPECT_EQ(run.snapshot()->records().size(), 5001);
}

// Enough items that their records are made on several threads, each straight into its place:
// the list must still be in path order, every record must name the file it was made from, and
// a name taken out of a record is a text of its own.
TEST(DiskScannerTest, RecordsMadeOnSeveralThreadsKeepPathOrderAndTheirOwnTexts)
{
    StorageTestTree tree;
    for (int folder = 0; folder < 40; ++folder) {
        // Folder n goes into d(n % 7), so folder 10 becomes "d3/10". Every third file has no
        // extension, and sizes run from 0 to 4 bytes, so empty files and empty extensions are
        // covered as well.
        for (int i = 0; i < 500; ++i)
            tree.file(QStringLiteral("d%1/%2/f%3%4").arg(folder % 7).arg(folder).arg(i).arg(i % 3 ? ".txt" : ""), i % 5);
    }

    // The snapshot is copied out and the ScanRun is destroyed at the end of the inner block, so
    // everything checked below must stay valid without the run and its events.
    std::optional<ScanSnapshot> snapshot;
    {
        const ScanRun run = scanNow(tree.root());
        ASSERT_TRUE(run.snapshot());
        snapshot = *run.snapshot();
    }
    const QList<FileRecord>& records = snapshot->records();
    // The root, 7 outer folders, 40 inner folders and 20000 files make 20048 records.
    ASSERT_EQ(records.size(), 1 + 7 + 40 + 40 * 500);
    QSet<QUuid> ids;
    qint64 everything = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const FileRecord& r = records[i];
        if (i > 0) {
            // Strictly less, not less or equal, so a path recorded twice fails as well as one out
            // of place.
            ASSERT_LT(StoragePath::toBytes(records[i - 1].path), StoragePath::toBytes(r.path));
            ASSERT_EQ(r.parentPath, StoragePath::parent(r.path)) << r.path.toStdString();
        }
        ASSERT_EQ(r.name, i == 0 ? StoragePath::lastComponent(tree.root()) : StoragePath::lastComponent(r.path));
        ASSERT_EQ(r.allocatedBytes, allocatedOf(r.path)) << r.path.toStdString();
        ASSERT_EQ(r.fileExtension, StoragePath::extension(r.name));
        ids.insert(r.id);
        everything += r.allocatedBytes;
    }
    // A set drops repeats, so equal sizes mean that no two records share an id.
    EXPECT_EQ(ids.size(), records.size());
    EXPECT_EQ(records.first().aggregateAllocatedBytes, everything);

    // Texts taken out outlive the snapshot and change alone.
    const FileRecord kept = *snapshot->record(tree.path("d3/3/f7.txt"));
    // The copy is taken while the snapshot exists and changed after it is gone. Growing it at both
    // ends would show up in kept.name if the two shared storage without detaching.
    QString name = kept.name;
    snapshot.reset();
    name.append(u'!');
    name.prepend(u'~');
    EXPECT_EQ(name, "~f7.txt!");
    EXPECT_EQ(kept.name, "f7.txt");
    EXPECT_EQ(kept.path, tree.path("d3/3/f7.txt"));
    // utf16() promises a terminating zero after the last character. A text that merely pointed
    // into a longer path buffer would have the next character of the path there instead.
    EXPECT_EQ(kept.path.utf16()[kept.path.size()], 0);
    EXPECT_EQ(kept.name.utf16()[kept.name.size()], 0);
}

TEST(DiskScannerTest, HardLinksCountOnce)
{
    StorageTestTree tree;
    tree.file("one/original.dat", 10 * 1000 * 1000);
    tree.folder("two");
    tree.hardLink("two/second.dat", "one/original.dat");
    // Both names lead to the same inode, so this one measurement is the full cost of the pair.
    const qint64 size = allocatedOf(tree.path("one/original.dat"));

    const ScanRun run = scanNow(tree.root());
    const ScanSnapshot* snapshot = run.snapshot();
    ASSERT_TRUE(snapshot);
    const FileRecord first = *snapshot->record(tree.path("one/original.dat"));
    const FileRecord second = *snapshot->record(tree.path("two/second.dat"));
    EXPECT_FALSE(first.isHardLinkDuplicate);
    EXPECT_TRUE(second.isHardLinkDuplicate);
    // The second name keeps its record and identity but adds nothing to its parents: folder "one"
    // carries the file's blocks, and folder "two" only its own.
    EXPECT_EQ(second.aggregateAllocatedBytes, 0);
    EXPECT_EQ(second.identity, first.identity);
    EXPECT_EQ(snapshot->record(tree.path("one"))->aggregateAllocatedBytes, allocatedOf(tree.path("one")) + size);
    EXPECT_EQ(snapshot->record(tree.path("two"))->aggregateAllocatedBytes, allocatedOf(tree.path("two")));
    const ScanProgress last = run.progress().last();
    // Two folders and two names make 4 items; the duplicate counts as seen although its bytes do
    // not. The byte total likewise leaves out the root's own blocks.
    EXPECT_EQ(last.filesSeen, 4);
    EXPECT_EQ(last.allocatedBytesSeen, allocatedOf(tree.path("one")) + allocatedOf(tree.path("two")) + size);
}

TEST(DiskScannerTest, SingleFileRootAndUnreadableRoot)
{
    StorageTestTree tree;
    tree.file("only.txt", 100);
    const ScanRun single = scanNow(tree.path("only.txt"));
    ASSERT_TRUE(single.snapshot());
    EXPECT_EQ(single.snapshot()->records().size(), 1);
    EXPECT_FALSE(single.snapshot()->records()[0].parentPath);
    // Progress counts items below the root, so a root that is itself a file yields one record and
    // a count of 0.
    EXPECT_EQ(single.progress().last().filesSeen, 0);

    const ScanRun missing = scanNow(tree.path("missing"));
    ASSERT_TRUE(missing.error);
    // A root that does not exist is reported with the same kind and message as one that may not be
    // read. The started event is still delivered before the error, and nothing follows it.
    EXPECT_EQ(missing.error->kind, VantrelError::Kind::accessDenied);
    EXPECT_EQ(missing.error->message, DiskScanner::accessDeniedMessage(tree.path("missing")));
    EXPECT_EQ(missing.events.size(), 1);
    EXPECT_TRUE(missing.events[0].startedScope());
}

TEST(DiskScannerTest, NamesThatAreNotUtf8AreKeptApart)
{
    StorageTestTree tree;
    const QByteArray base = StoragePath::toBytes(tree.root());
    // A lone E9 and a lone C3 are invalid UTF-8, while C3 A9 is valid. Decoding that swaps bad
    // bytes for a replacement character would make the first two names equal and lose the way back
    // to the files.
    for (const QByteArray& name : { QByteArray("caf\xE9"), QByteArray("caf\xC3"), QByteArray("caf\xC3\xA9") }) {
        const int fd = ::open((base + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        ::close(fd);
    }
    const ScanRun run = scanNow(tree.root());
    ASSERT_TRUE(run.snapshot());
    QSet<QByteArray> onDisk;
    for (const FileRecord& r : run.snapshot()->records()) {
        if (r.parentPath) {
            struct stat status {};
            // Finding the file through the record's path shows that its bytes survive the round
            // trip; the inode then shows that it is the right file and not one of its lookalikes.
            EXPECT_EQ(::lstat(StoragePath::toBytes(r.path).constData(), &status), 0) << r.path.toStdString();
            EXPECT_EQ(quint64(status.st_ino), r.identity->inode);
            onDisk.insert(StoragePath::toBytes(r.name));
        }
    }
    EXPECT_EQ(onDisk, QSet<QByteArray>({ "caf\xE9", "caf\xC3", "caf\xC3\xA9" }));
    // Qt's own removal cannot name these files.
    for (const QByteArray& name : onDisk)
        ::unlink((base + '/' + name).constData());
}

// A file system whose folder lists its first entries and then fails, as a failing disk or a
// network share that drops does. Prints "ready" once mounted; ends when unmounted.
constexpr char failingListingFileSystem[] = R"(
import errno, os, stat, sys, llfuse
NAMES = [b'entry%04d' % i for i in range(200)]
LISTED = 50
FOLDER = 2
class FailingListing(llfuse.Operations):
    def getattr(self, inode, ctx=None):
        entry = llfuse.EntryAttributes()
        entry.st_ino = inode
        entry.st_nlink = 1
        entry.st_uid, entry.st_gid = os.getuid(), os.getgid()
        entry.entry_timeout = entry.attr_timeout = 0
        if inode in (llfuse.ROOT_INODE, FOLDER):
            entry.st_mode = stat.S_IFDIR | 0o755
        elif FOLDER < inode <= FOLDER + len(NAMES):
            entry.st_mode = stat.S_IFREG | 0o644
        else:
            raise llfuse.FUSEError(errno.ENOENT)
        return entry
    def lookup(self, parent, name, ctx=None):
        if parent == llfuse.ROOT_INODE and name == b'folder':
            return self.getattr(FOLDER)
        if parent == FOLDER and name in NAMES:
            return self.getattr(FOLDER + 1 + NAMES.index(name))
        raise llfuse.FUSEError(errno.ENOENT)
    def opendir(self, inode, ctx=None):
        return inode
    def readdir(self, folder, offset):
        if folder == llfuse.ROOT_INODE:
            if offset == 0:
                yield (b'folder', self.getattr(FOLDER), 1)
            return
        if offset >= LISTED:
            raise llfuse.FUSEError(errno.EIO)
        for i in range(offset, LISTED):
            yield (NAMES[i], self.getattr(FOLDER + 1 + i), i + 1)
    def releasedir(self, folder):
        pass
llfuse.init(FailingListing(), sys.argv[1], ['fsname=vantrel-test', 'ro'])
print('ready', flush=True)
try:
    llfuse.main(workers=1)
finally:
    llfuse.close(unmount=False)
)";

// A folder whose listing fails part way keeps the entries read before the failure and gets an
// issue naming it, rather than looking complete.
TEST(DiskScannerTest, AFolderListingThatFailsPartWayKeepsItsEntriesAndGetsAnIssue)
{
    StorageTestTree tree;
    tree.folder("mounted");
    const QString mounted = tree.path("mounted");
    // The script lies beside the mount point, not in it, because mounting hides whatever the
    // folder held.
    QFile script(tree.path("failing-listing.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(failingListingFileSystem);
    script.close();
    QProcess fileSystem;
    // The script's errors go straight to the test's own error output, which leaves standard output
    // for the "ready" line alone.
    fileSystem.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fileSystem.start(QStringLiteral("/usr/bin/python3"), { script.fileName(), mounted });
    if (!fileSystem.waitForReadyRead(30'000) || !fileSystem.readAll().startsWith("ready"))
        GTEST_SKIP() << "a FUSE file system needs /dev/fuse, python3-llfuse and the right to mount";
    // Declared after the tree and the process, so it runs before either is destroyed: the mount
    // goes first, which lets the script end, and only then is the tree cleaned up. MNT_DETACH lets
    // the unmount succeed even if something still holds the folder open.
    const auto unmount = qScopeGuard([&] {
        ::umount2(StoragePath::toBytes(mounted).constData(), MNT_DETACH);
        if (!fileSystem.waitForFinished(30'000))
            fileSystem.kill();
    });

    const ScanRun scanned = scanNow(mounted);
    ASSERT_TRUE(scanned.snapshot());
    const QString folder = mounted + QStringLiteral("/folder");
    // The script gives entry i the offset i + 1, so after the 50th entry reading resumes at offset
    // 50 and gets EIO. The other 150 names could be looked up but are never listed.
    EXPECT_EQ(scanned.snapshot()->children(folder).size(), 50);
    QStringList messages;
    for (const ScanIssue& issue : scanned.snapshot()->issues()) {
        if (issue.path == folder)
            messages.append(issue.message);
    }
    // Comparing the whole list also checks that the failure is reported once for this folder and
    // carries the system's own text.
    EXPECT_EQ(messages, QStringList({ QString::fromLocal8Bit(std::strerror(EIO)) }));
}

TEST(DiskScannerTest, UnreadableEntriesBecomeIssues)
{
    StorageTestTree tree;
    tree.file("ok.txt", 10);
    // The 1500 folders in "locked" and the one named "closed" have no permission bits, so listing
    // each of them fails. That is well above both limits checked below: 1000 issues kept in the
    // snapshot and 100 sent as events.
    for (int i = 0; i < 1500; ++i)
        tree.folder(QStringLiteral("locked/d%1").arg(i), 0);
    tree.folder("closed", 0);
    // Root may list folders whatever their permission bits, so the scan has to run as an ordinary
    // user to meet any failure. Each text returned names the check that failed.
    expectAsOrdinaryUser([&]() -> std::string {
        const ScanRun run = scanNow(tree.root());
        if (!run.snapshot())
            return "no snapshot";
        if (run.snapshot()->issues().size() != 1000)
            return "issues held: " + std::to_string(run.snapshot()->issues().size());
        if (run.issueEvents() != 100)
            return "issue events: " + std::to_string(run.issueEvents());
        // Reading an item's attributes needs access to its parent, not to the item, so a folder
        // that cannot be listed still gets a record. As the root of a scan, the same folder is an
        // error instead.
        if (!run.snapshot()->record(tree.path("ok.txt")) || !run.snapshot()->record(tree.path("closed")))
            return "readable items and unreadable folders are recorded";
        const ScanRun closed = scanNow(tree.path("closed"));
        if (!closed.error || closed.error->kind != VantrelError::Kind::accessDenied)
            return "an unreadable root is refused";
        return "";
    });
}

TEST(DiskScannerTest, StreamDeliversTheScanAndStopsWhenCancelled)
{
    StorageTestTree tree;
    for (int i = 0; i < 3000; ++i)
        tree.file(QStringLiteral("d%1/f").arg(i % 300) + QString::number(i), 1);
    DiskScanner scanner;
    {
        ScanStream stream = scanner.scan(ScanScope(tree.root()));
        QList<ScanEvent> events;
        // next() gives nothing both at a normal end and after a failure, so error() has to be
        // asked once the loop is over to tell the two apart.
        while (std::optional<ScanEvent> event = stream.next())
            events.append(std::move(*event));
        EXPECT_FALSE(stream.error());
        ASSERT_FALSE(events.isEmpty());
        EXPECT_TRUE(events.first().startedScope());
        ASSERT_TRUE(events.last().completedSnapshot());
        // 3000 files, 300 folders and the root make 3301 records.
        EXPECT_EQ(events.last().completedSnapshot()->records().size(), 3301);
    }
    {
        ScanStream stream = scanner.scan(ScanScope(tree.path("missing")));
        while (stream.next()) { }
        ASSERT_TRUE(stream.error());
        EXPECT_EQ(stream.error()->kind, VantrelError::Kind::accessDenied);
    }
    // A cancelled walk stops at the next entry and never completes.
    std::atomic<int> entries = 0;
    QList<ScanEvent> events;
    // The callback answers false ten times and true on the eleventh call. A count of exactly 11
    // then shows that the walk does not ask again after being told to stop.
    const auto result = DiskScanner::performScan(ScanScope(tree.root()),
        [&](ScanEvent event) { events.append(std::move(event)); }, [&] { return ++entries > 10; });
    ASSERT_TRUE(result);
    // Cancelling is an ordinary outcome held in the result, not an error.
    EXPECT_EQ(*result, DiskScanner::Outcome::cancelled);
    EXPECT_EQ(entries.load(), 11);
    EXPECT_FALSE(std::any_of(events.cbegin(), events.cend(), [](const ScanEvent& e) { return e.completedSnapshot(); }));

    ScanStream stream = scanner.scan(ScanScope(tree.root()));
    ASSERT_TRUE(stream.next()); // started
    stream.cancel();
    bool sawCompleted = false;
    // Events queued before the cancel can still arrive, so the stream is drained to its end, which
    // must come without an error.
    while (std::optional<ScanEvent> event = stream.next())
        sawCompleted = sawCompleted || event->completedSnapshot();
    EXPECT_FALSE(stream.error());
    // The walk may have finished before the cancel arrived; it never completes after it.
    SUCCEED() << sawCompleted;
}

// The whole-disk rules only apply to "/", so this scan runs in a child process whose root is a
// made-up disk.
TEST(DiskScannerTest, WholeDiskSkipsSystemFoldersAndFoldsSmallFiles)
{
    StorageTestTree tree;
    // The tree mixes system folders with a home folder. "libx" only begins like a system folder
    // and must be kept, so names have to match whole. In /home/ann, notes.dat is small enough to
    // fold, exact.dat lies right on the 1 MiB limit and stays, and the small photo and letter stay
    // because of their type.
    tree.file("usr/lib/libbig.so", 2 * 1024 * 1024);
    tree.file("proc/1/status", 10);
    tree.file("var/log/big.log", 3 * 1024 * 1024);
    tree.file("lib64/ld.so", 10);
    tree.file("home/ann/notes.dat", 4096);
    tree.file("home/ann/photo.jpg", 4096);
    tree.file("home/ann/letter.txt", 4096);
    tree.file("home/ann/exact.dat", 1024 * 1024);
    tree.file("home/ann/large.dat", 2 * 1024 * 1024);
    tree.file("home/ann/sub/tiny.cfg", 100);
    tree.folder("libx");
    // Sizes are taken before the chroot, after which the tree's full paths no longer lead
    // anywhere.
    const QString annFolded = QString::number(allocatedOf(tree.path("home/ann/notes.dat")));
    const QString subSize = QString::number(allocatedOf(tree.path("home/ann/sub")) + allocatedOf(tree.path("home/ann/sub/tiny.cfg")));
    const auto scanMadeUpDisk = [&] {
            // Only a privileged process may call chroot; without root, a new user namespace grants
            // that right inside itself.
            if (::geteuid() != 0 && ::unshare(CLONE_NEWUSER) != 0)
                std::_Exit(77);
            // chroot leaves the current directory where it was, so chdir is needed to move into
            // the new root.
            if (::chroot(tree.bytes("").chopped(1).constData()) != 0 || ::chdir("/") != 0)
                std::_Exit(77);
            const ScanRun run = scanNow(QStringLiteral("/"));
            std::string failure;
            const ScanSnapshot* snapshot = run.snapshot();
            if (!snapshot)
                std::_Exit(3);
            QStringList paths;
            for (const FileRecord& r : snapshot->records())
                paths.append(r.path);
            const QStringList expected = { "/", "/home", "/home/ann", "/home/ann/exact.dat", "/home/ann/large.dat",
                "/home/ann/letter.txt", "/home/ann/photo.jpg", "/home/ann/sub", "/libx" };
            if (paths != expected)
                failure += "records: " + paths.join(u' ').toStdString() + "\n";
            const auto aggregateOf = [&](const char* path) {
                return QString::number(snapshot->record(QString::fromLatin1(path))->aggregateAllocatedBytes);
            };
            // The lookups dereference the record directly, so they run only once the list of paths
            // has matched and each record is known to exist.
            if (failure.empty() && aggregateOf("/home/ann/sub") != subSize)
                failure += "sub folder " + aggregateOf("/home/ann/sub").toStdString() + "\n";
            if (failure.empty()) {
                qint64 recordedBelow = 0;
                for (const FileRecord& r : snapshot->children(QStringLiteral("/home/ann")))
                    recordedBelow += r.displayBytes();
                const qint64 ann = snapshot->record("/home/ann")->aggregateAllocatedBytes;
                const qint64 own = snapshot->record("/home/ann")->allocatedBytes;
                // What remains of the folder's aggregate after its own blocks and its recorded
                // children is what was folded. The folder sub already accounts for tiny.cfg, so
                // the remainder must equal notes.dat alone: folded files lose their record but not
                // their bytes.
                if (QString::number(ann - own - recordedBelow) != annFolded)
                    failure += "folded bytes of /home/ann: " + std::to_string(ann - own - recordedBelow) + "\n";
            }
            std::fprintf(stderr, "%s", failure.c_str());
            std::_Exit(failure.empty() ? 0 : 1);
    };
    // 77: this machine allows neither root nor a user namespace, so there is no made-up disk.
    const auto passedOrImpossible = [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 77); };
    // This style starts the test program afresh for the child instead of only forking. That
    // matters because unshare(CLONE_NEWUSER) fails in a process with more than one thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(scanMadeUpDisk(), passedOrImpossible, "");
}
