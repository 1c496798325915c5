/*
 * Runs DeletionCoordinator::execute on real files, both for permanent removal and for the trash. A
 * test typically builds a StorageTestTree, scans it for FileRecords, and passes them on with a
 * mode and a typed confirmation. It then compares the results, which come one per item in request
 * order, and looks at the disk. The records carry the identity found by the scan, so they must be
 * taken before a test swaps files. Tests that mount something skip themselves when the mount is
 * refused.
 */
#include "VantrelCore/Storage/DeletionCoordinator.h"
#include "VantrelCore/Storage/SafetyPolicy.h"

#include "StorageTestTree.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <climits>

#include <sys/mount.h>
#include <sys/resource.h>

namespace {

// Uses lstat, so a link counts as existing by itself, even when its target is gone. The link tests
// below depend on this.
bool exists(const QString& path)
{
    struct stat status {};
    return ::lstat(StoragePath::toBytes(path).constData(), &status) == 0;
}

// The records of a fresh scan of the tree, by path relative to its root.
class Scanned {
public:
    // Scans once, here; later changes on disk do not show in the records. The tree is kept by
    // reference and must outlive this object.
    explicit Scanned(const StorageTestTree& tree) : m_tree(tree), m_run(scanNow(tree.root())) { }
    // A path the scan did not find fails the test without ending it, and the caller goes on with
    // an empty record.
    FileRecord operator[](const QString& relative) const
    {
        const std::optional<FileRecord> found = m_run.snapshot()->record(m_tree.path(relative));
        EXPECT_TRUE(found) << relative.toStdString();
        return found.value_or(FileRecord {});
    }

private:
    const StorageTestTree& m_tree;
    ScanRun m_run;
};

QStringList messages(const QList<DeletionItemResult>& results)
{
    QStringList result;
    for (const DeletionItemResult& r : results)
        result.append(r.message);
    return result;
}

} // namespace

TEST(DeletionCoordinatorTest, PermanentRemovalNeedsTheTypedConfirmation)
{
    // Wrong case, a leading space and no text at all must each be refused; only the exact word in
    // the last entry is accepted.
    const std::optional<QString> confirmations[] = { QStringLiteral("delete"), QStringLiteral(" DELETE"), std::nullopt,
        QStringLiteral("DELETE") };
    for (const std::optional<QString>& typed : confirmations) {
        // Each round gets a new tree, because the confirmed one removes its files.
        StorageTestTree tree;
        tree.file("a.txt", 10);
        tree.file("b/c.txt", 10);
        const Scanned scanned(tree);
        DeletionCoordinator coordinator;
        const auto results = coordinator.execute({ { scanned["a.txt"], scanned["b"] }, DeletionMode::permanent, typed });
        ASSERT_EQ(results.size(), 2);
        // An empty optional compares unequal to the word, so the case without any text counts as
        // not confirmed.
        const bool confirmed = typed == u"DELETE";
        for (const DeletionItemResult& result : results) {
            EXPECT_EQ(result.succeeded, confirmed);
            EXPECT_EQ(result.message, confirmed ? DeletionCoordinator::removedMessage() : DeletionCoordinator::confirmationMessage());
            EXPECT_FALSE(result.resultingPath);
        }
        EXPECT_EQ(exists(tree.path("a.txt")), !confirmed);
        EXPECT_EQ(exists(tree.path("b")), !confirmed);
    }
}

TEST(DeletionCoordinatorTest, TrashMovesIntoTheHomeTrashWithItsInfo)
{
    TempHome home;
    StorageTestTree tree;
    tree.file("report.pdf", 100);
    tree.file("again/report.pdf", 100);
    tree.file("folder/inner.txt", 100);
    const Scanned scanned(tree);
    DeletionCoordinator coordinator;
    // The confirmation text is wrong on purpose: moving to the trash does not ask for one.
    const auto results = coordinator.execute(
        { { scanned["report.pdf"], scanned["again/report.pdf"], scanned["folder"] }, DeletionMode::trash, QStringLiteral("whatever") });
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(messages(results), QStringList(3, DeletionCoordinator::trashedMessage()));
    EXPECT_EQ(results[0].resultingPath, trash + "/files/report.pdf");
    // Both files are called report.pdf. The number goes after the whole name, extension included,
    // and the info file below has to carry the same name.
    EXPECT_EQ(results[1].resultingPath, trash + "/files/report.pdf 2");
    EXPECT_EQ(results[2].resultingPath, trash + "/files/folder");
    EXPECT_TRUE(exists(trash + "/files/folder/inner.txt"));
    EXPECT_FALSE(exists(tree.path("report.pdf")));
    EXPECT_FALSE(exists(tree.path("folder")));
    QFile info(trash + "/info/report.pdf 2.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    // The path is percent-encoded with its slashes kept. The check ends at the start of the date,
    // since the time of the run varies.
    EXPECT_TRUE(text.startsWith("[Trash Info]\nPath=" + StoragePath::toBytes(tree.path("again/report.pdf")).toPercentEncoding("/") + "\nDeletionDate="))
        << text.toStdString();
}

TEST(DeletionCoordinatorTest, EachItemGetsItsOwnResult)
{
    TempHome home;
    StorageTestTree tree;
    tree.file("first.txt", 10);
    tree.file("third.txt", 10);
    tree.file("stale.txt", 10);
    const Scanned scanned(tree);
    FileRecord system;
    system.path = QStringLiteral("/usr/bin");
    struct stat status {};
    ::lstat("/usr/bin", &status);
    // The identity is the real one, so the refusal comes from the rule for system folders and not
    // from a mismatch.
    system.identity = FileIdentity { quint64(status.st_dev), quint64(status.st_ino) };
    const FileRecord stale = scanned["stale.txt"];
    // Created while stale.txt still exists, so the two have different inode numbers. The rename
    // then puts another file at the path that the record names.
    tree.file("replacement.txt", 10);
    ::rename(tree.bytes("replacement.txt").constData(), tree.bytes("stale.txt").constData());

    DeletionCoordinator coordinator;
    // The refused folder stands between two good items, to show that a refusal does not stop the
    // ones after it.
    const auto results = coordinator.execute({ { scanned["first.txt"], system, scanned["third.txt"], stale },
        DeletionMode::permanent, QStringLiteral("DELETE") });
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(messages(results), QStringList({ DeletionCoordinator::removedMessage(), SafetyPolicy::systemFolderMessage(),
        DeletionCoordinator::removedMessage(), SafetyPolicy::changedMessage() }));
    EXPECT_EQ(results[1].path, "/usr/bin");
    EXPECT_TRUE(exists("/usr/bin"));
    EXPECT_TRUE(exists(tree.path("stale.txt")));
    EXPECT_FALSE(exists(tree.path("first.txt")));
    EXPECT_NE(results[0].id, results[2].id);
    EXPECT_TRUE(coordinator.execute({}).isEmpty());
}

TEST(DeletionCoordinatorTest, AFolderSwappedForALinkAfterTheCheckIsRefused)
{
    for (const DeletionMode mode : { DeletionMode::permanent, DeletionMode::trash }) {
        TempHome home;
        StorageTestTree tree;
        tree.file("dir/victim.txt", 10);
        tree.file("dir/item.txt", 10);
        tree.file("elsewhere/victim.txt", 10);
        tree.file("elsewhere/item.txt", 10);
        const Scanned scanned(tree);
        DeletionCoordinator coordinator;
        // The callback runs between the check of an item and its removal, which is the moment when
        // a swap would go unnoticed if paths were simply used again. Its two branches depend on
        // the order of the items: the second expects dir to have been renamed by the first.
        coordinator.setAfterValidation([&](const FileRecord& record) {
            if (record.name == u"victim.txt") {
                // The folder on the path becomes a link to another folder.
                ::rename(tree.bytes("dir").constData(), tree.bytes("dir.real").constData());
                tree.symlink("dir", tree.path("elsewhere"));
            } else {
                // The item itself becomes a link.
                ::unlink(tree.bytes("dir.real/item.txt").constData());
                tree.symlink("dir.real/item.txt", tree.path("elsewhere/item.txt"));
            }
        });
        // When this item's turn comes, the first one has already renamed dir. The path is
        // therefore set to the later place, while the identity and name remain those of the scan.
        FileRecord item = scanned["dir/item.txt"];
        item.path = tree.path("dir.real/item.txt");
        const auto results = coordinator.execute({ { scanned["dir/victim.txt"], item }, mode, QStringLiteral("DELETE") });
        EXPECT_EQ(messages(results), QStringList(2, SafetyPolicy::symbolicLinkMessage()));
        EXPECT_TRUE(exists(tree.path("elsewhere/victim.txt")));
        EXPECT_TRUE(exists(tree.path("elsewhere/item.txt")));
        EXPECT_TRUE(exists(tree.path("dir.real/victim.txt")));
        // What exists here is the link put in place of the item: it was refused and not removed
        // either.
        EXPECT_TRUE(exists(tree.path("dir.real/item.txt")));
    }
}

TEST(DeletionCoordinatorTest, PermanentRemovalLeavesLinkTargetsAndOtherFileSystemsAlone)
{
    StorageTestTree tree;
    tree.file("target/keep.txt", 10);
    tree.file("victim/sub/file.txt", 10);
    // Both links lie inside the folder to be removed and point out of it. Removal has to delete
    // the links themselves and must not enter or delete their targets.
    tree.symlink("victim/file-link", tree.path("target/keep.txt"));
    tree.symlink("victim/folder-link", tree.path("target"));
    const Scanned scanned(tree);
    DeletionCoordinator coordinator;
    const auto removed = coordinator.execute({ { scanned["victim"] }, DeletionMode::permanent, QStringLiteral("DELETE") });
    EXPECT_EQ(messages(removed), QStringList({ DeletionCoordinator::removedMessage() }));
    EXPECT_FALSE(exists(tree.path("victim")));
    EXPECT_TRUE(exists(tree.path("target/keep.txt")));

    tree.file("mounted/inner/kept.txt", 10);
    tree.file("outside/data.txt", 10);
    tree.folder("mounted/mountpoint");
    // The earlier part of the test needs no special rights and has already run; what follows
    // depends on the mount.
    if (::mount(tree.bytes("outside").constData(), tree.bytes("mounted/mountpoint").constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts need root and a mount namespace that allows them";
    // Declared after the tree, so it runs before the tree is cleaned up. MNT_DETACH works even if
    // the mount is still busy.
    const auto unmount = qScopeGuard([&] { ::umount2(tree.bytes("mounted/mountpoint").constData(), MNT_DETACH); });
    // A bind mount of the same file system still counts as another mount: it has its own device
    // only when it is another file system, so use a tmpfs where the bind shares the device.
    struct stat inside {}, outside {};
    ::stat(tree.bytes("mounted/mountpoint").constData(), &inside);
    ::stat(tree.bytes("mounted").constData(), &outside);
    if (inside.st_dev == outside.st_dev) {
        ::umount2(tree.bytes("mounted/mountpoint").constData(), MNT_DETACH);
        ASSERT_EQ(::mount("vantrel-test", tree.bytes("mounted/mountpoint").constData(), "tmpfs", 0, "size=1m"), 0);
        // The tmpfs starts empty, so it needs its own file that must survive.
        tree.file("mounted/mountpoint/data.txt", 10);
    }
    // A new scan is needed, since the first was made before these folders existed.
    const Scanned again(tree);
    const auto partly = coordinator.execute({ { again["mounted"] }, DeletionMode::permanent, QStringLiteral("DELETE") });
    ASSERT_EQ(partly.size(), 1);
    EXPECT_FALSE(partly[0].succeeded);
    // The count is 1 although mounted has to stay as well: a parent that is kept because of the
    // mount is not counted.
    EXPECT_EQ(partly[0].message, DeletionCoordinator::partlyRemovedMessage(1));
    EXPECT_FALSE(exists(tree.path("mounted/inner")));
    EXPECT_TRUE(exists(tree.path("mounted/mountpoint/data.txt")));
}

TEST(DeletionCoordinatorTest, RefusedApplicationsGetTheApplicationMessage)
{
    StorageTestTree tree;
    tree.folder("locked/Tool.app");
    tree.file("locked/notes.txt", 10);
    // The permissions are taken away last, because an ordinary user could not create the entries
    // afterwards.
    tree.folder("locked", 0555);
    // Root would ignore the missing write permission, so the check runs as an ordinary user. The
    // callback returns a text that names the failed check instead of using assertions.
    expectAsOrdinaryUser([&]() -> std::string {
        const Scanned scanned(tree);
        DeletionCoordinator coordinator;
        const auto results = coordinator.execute(
            { { scanned["locked/Tool.app"], scanned["locked/notes.txt"] }, DeletionMode::permanent, QStringLiteral("DELETE") });
        if (results.size() != 2)
            return "results";
        // Both items are refused for the same reason, the read-only parent. The .app folder gets
        // the message about applications, the plain file the system's text for EACCES.
        if (results[0].message != DeletionCoordinator::appManagementMessage())
            return "application: " + results[0].message.toStdString();
        if (results[1].message != QString::fromLocal8Bit(std::strerror(EACCES)))
            return "document: " + results[1].message.toStdString();
        return "";
    });
    EXPECT_TRUE(exists(tree.path("locked/Tool.app")));
}

TEST(DeletionCoordinatorTest, PermanentRemovalStopsAtABindMountOfTheSameFileSystem)
{
    StorageTestTree tree;
    tree.file("victim/inner/gone.txt", 10);
    tree.folder("victim/inner/mountpoint");
    tree.file("outside/data.txt", 10);
    tree.file("outside/deeper/more.txt", 10);
    // A bind mount within one file system keeps the same device number, so comparing devices
    // cannot reveal it. Going on into it would delete the files of the outside folder.
    if (::mount(tree.bytes("outside").constData(), tree.bytes("victim/inner/mountpoint").constData(), nullptr, MS_BIND,
            nullptr)
        != 0)
        GTEST_SKIP() << "bind mounts need root and a mount namespace that allows them";
    const auto unmount = qScopeGuard([&] { ::umount2(tree.bytes("victim/inner/mountpoint").constData(), MNT_DETACH); });
    // Scanned after the mount, so the record describes the tree as the removal will meet it.
    const Scanned scanned(tree);
    DeletionCoordinator coordinator;
    const auto results = coordinator.execute({ { scanned["victim"] }, DeletionMode::permanent, QStringLiteral("DELETE") });
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].succeeded);
    // Again 1, although victim and inner remain too, as the parents of the mount point.
    EXPECT_EQ(results[0].message, DeletionCoordinator::partlyRemovedMessage(1));
    // Ordinary content next to the mount point is still removed.
    EXPECT_FALSE(exists(tree.path("victim/inner/gone.txt")));
    EXPECT_TRUE(exists(tree.path("outside/data.txt")));
    EXPECT_TRUE(exists(tree.path("outside/deeper/more.txt")));
    EXPECT_TRUE(exists(tree.path("victim/inner/mountpoint/data.txt")));
}

TEST(DeletionCoordinatorTest, PermanentRemovalTakesATreeOfAnyDepthWithFewDescriptorsAndLittleStack)
{
    constexpr int depth = 600; // far beyond the descriptors and the stack allowed below
    StorageTestTree tree;
    tree.folder("deep");
    int fd = ::open(tree.bytes("deep").constData(), O_RDONLY | O_DIRECTORY);
    // Goes down one level at a time and opens the next folder before closing the current one, so
    // at most two of these descriptors are open at once. A failed step makes fd negative and ends
    // the loop.
    for (int level = 0; level < depth && fd >= 0; ++level) {
        ::mkdirat(fd, "d", 0755);
        // Levels 0, 100, 200, 300, 400 and 500 get a file, so the removal meets files as well as
        // folders on its way.
        if (level % 100 == 0)
            ::close(::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644));
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
    // If the removal fails, rm clears the deep tree before the tree's own cleanup runs.
    const auto leftovers = qScopeGuard([&] {
        if (exists(tree.path("deep")))
            QProcess::execute(QStringLiteral("rm"), { QStringLiteral("-rf"), tree.path("deep") });
    });
    struct stat status {};
    ASSERT_EQ(::lstat(tree.bytes("deep").constData(), &status), 0);
    // Built by hand from lstat, so no scan of the deep tree is involved.
    FileRecord record;
    record.path = tree.path("deep");
    record.name = QStringLiteral("deep");
    record.kind = FileKind::directory;
    record.identity = FileIdentity { quint64(status.st_dev), quint64(status.st_ino) };

    // Far fewer descriptors than levels, and a stack that a call per level would overflow.
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Starts from what the process already has open, which leaves room for about 48 more. Holding
    // one descriptor per level would take 600.
    const rlim_t openNow = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count());
    const struct rlimit lowered { openNow + 48, limit.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // The limit applies to the whole process, so it has to be put back for the tests that follow.
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &limit); });
    QList<DeletionItemResult> results;
    // A thread of its own lets the test choose the stack size without touching the main thread.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        DeletionCoordinator coordinator;
        results = coordinator.execute({ { record }, DeletionMode::permanent, QStringLiteral("DELETE") });
    }));
    // Must be set before the start. 64 KiB over 600 levels is about 109 bytes per level, too
    // little for one nested call each.
    thread->setStackSize(64 * 1024);
    thread->start();
    // The thread writes to results, so they may be read only after it has ended.
    thread->wait();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].message, DeletionCoordinator::removedMessage());
    EXPECT_FALSE(exists(tree.path("deep")));
}

TEST(DeletionCoordinatorTest, TrashTakesNamesTooLongForTheirInfoFile)
{
    TempHome home;
    StorageTestTree tree;
    // A file name may have 255 bytes and ".trashinfo" takes 10, which leaves 245. These 250 bytes
    // fit as a file but not as an info file.
    const QString ascii(250, u'x');
    // Equal to the first name for 240 characters, so the two can easily collide once they are
    // shortened.
    const QString sameStart = QString(240, u'x') + QStringLiteral("yyyyyyyyyy");
    // 125 times two bytes plus 4 make 254. Within 245 bytes, 241 remain before ".pdf", an odd
    // number, so a cut made by bytes would split a character.
    const QString accented = QString(125, QChar(0xE9)) + QStringLiteral(".pdf"); // two bytes each in UTF-8
    for (const QString& name : { ascii, sameStart, accented })
        tree.file(name, 10);
    const Scanned scanned(tree);
    DeletionCoordinator coordinator;
    const auto results = coordinator.execute({ { scanned[ascii], scanned[sameStart], scanned[accented] }, DeletionMode::trash, {} });
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(messages(results), QStringList(3, DeletionCoordinator::trashedMessage()));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    QSet<QString> names;
    for (qsizetype i = 0; i < results.size(); ++i) {
        ASSERT_TRUE(results[i].resultingPath);
        const QString name = StoragePath::lastComponent(*results[i].resultingPath);
        names.insert(name);
        EXPECT_TRUE(exists(*results[i].resultingPath));
        // The 10 is the length of ".trashinfo", so the info file's name fits as well.
        EXPECT_LE(StoragePath::toBytes(name).size() + 10, NAME_MAX);
        EXPECT_FALSE(name.contains(QChar::ReplacementCharacter)) << "cut inside a character";
        // The third name is the only one with an extension, and shortening has to keep it.
        EXPECT_EQ(name.endsWith(u".pdf"), i == 2);
        // The info file keeps the whole original path, so the item can be put back.
        QFile info(trash + "/info/" + name + ".trashinfo");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        EXPECT_TRUE(info.readAll().contains("\nPath=" + StoragePath::toBytes(results[i].path).toPercentEncoding("/") + '\n'));
    }
    // Three different names show that no shortened name was given out twice.
    EXPECT_EQ(names.size(), 3);
}

TEST(DeletionCoordinatorTest, TrashOnAVolumeMountedAMomentAgoUsesThatVolume)
{
    TempHome home;
    StorageTestTree tree;
    tree.folder("volume");
    (void)SafetyPolicy::mountPoints(); // the mount table as it was a moment before
    if (::mount("vantrel-test", tree.bytes("volume").constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting needs root and a mount namespace that allows it";
    const auto unmount = qScopeGuard([&] { ::umount2(tree.bytes("volume").constData(), MNT_DETACH); });
    // Written after the mount, so the file lies on the new tmpfs and not in the folder underneath.
    tree.file("volume/report.txt", 10);
    const QByteArray rootTrash = "/.Trash-" + QByteArray::number(::getuid());
    ::rmdir(rootTrash.constData()); // only when empty, as a refused move would have left it
    // The machine may already have such a folder in its root, so the end of the test compares with
    // this state instead of expecting none.
    const bool rootTrashBefore = exists(StoragePath::fromBytes(rootTrash));

    // The scan of the volume itself: a scan of the tree does not enter another file system.
    const ScanRun scanned = scanNow(tree.path("volume"));
    ASSERT_TRUE(scanned.snapshot());
    const std::optional<FileRecord> report = scanned.snapshot()->record(tree.path("volume/report.txt"));
    ASSERT_TRUE(report);
    DeletionCoordinator coordinator;
    const auto results = coordinator.execute({ { *report }, DeletionMode::trash, {} });
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].message, DeletionCoordinator::trashedMessage());
    const QString volumeTrash = tree.path("volume/.Trash-") + QString::number(::getuid());
    // The trash lies at the top of the mounted volume, named after the user id, so the file stays
    // on its own file system.
    EXPECT_EQ(results[0].resultingPath, volumeTrash + "/files/report.txt");
    EXPECT_TRUE(exists(volumeTrash + "/info/report.txt.trashinfo"));
    // Had the new mount been overlooked, the root folder could have been taken for the top of the
    // volume and been given a trash folder.
    EXPECT_EQ(exists(StoragePath::fromBytes(rootTrash)), rootTrashBefore);
}
