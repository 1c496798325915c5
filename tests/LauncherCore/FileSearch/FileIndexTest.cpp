/*
 * Tests the file index against a real folder tree and real inotify events: live changes, a kernel
 * queue that overflows, too few watches, changes that never arrive, and an index file loaded at
 * the next start. The fixture builds a fresh tree, and each index it starts gets a watcher that
 * obeys flags and semaphores shared with the test thread. Tests change the disk, then wait for the
 * index's change signal rather than for a fixed time. A hold has to be set before the step it is
 * meant to catch, and stays until the test lifts it.
 */
#include "LauncherCore/FileSearch/FileIndex.h"
#include "LauncherCore/FileSearch/FileSearch.h"
#include "LauncherCore/FileSearch/InotifyFolderWatcher.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The real inotify watcher, with holds a test can put on it: drop changes (the index then knows
// only what it read before), stop the index's thread at its next changes until released while
// the kernel's queue fills, or hold every new watch (and so any reading of the folder).
struct WatcherControl {
    std::atomic<bool> dropping { false };
    // One-shot: the first batch of changes to arrive clears it, so the batches after it pass
    // without stopping.
    std::atomic<bool> holdNext { false };
    // The two semaphores form a handshake: the watcher's side signals held once it has stopped,
    // then waits on release. Both start at 0, so neither side can run ahead.
    std::binary_semaphore held { 0 };
    std::binary_semaphore release { 0 };
    std::atomic<bool> watchesHeld { false };

    // Clears the flag before notifying, because a waiter that wakes and still reads true goes back
    // to sleep. Calling it twice does no harm, so a scope guard may repeat it.
    void releaseWatches()
    {
        watchesHeld = false;
        watchesHeld.notify_all();
    }
};

// Passes the real watcher's callbacks on with the holds applied in between. It keeps a reference
// to the control, which has to outlive it: the control is a fixture member, while each index is a
// local of its test and is destroyed first.
class HeldWatcher final : public FolderWatcher {
public:
    HeldWatcher(WatcherControl& control, int watchLimit)
        : m_control(control)
        , m_inner(watchLimit)
    {
        m_inner.onChanges = [this, &control](const QList<Change>& changes) {
            if (control.holdNext.exchange(false)) {
                control.held.release();
                control.release.acquire();
            }
            if (!control.dropping && onChanges)
                onChanges(changes);
        };
        m_inner.onLost = [this] {
            if (onLost)
                onLost();
        };
    }

    std::expected<int, WatchError> watch(const QByteArray& folder) override
    {
        m_control.watchesHeld.wait(true);
        return m_inner.watch(folder);
    }
    void unwatch(int watch) override { m_inner.unwatch(watch); }

private:
    WatcherControl& m_control;
    InotifyFolderWatcher m_inner;
};

class FileIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.path() + QStringLiteral("/home");
        QDir().mkpath(root);
        // Kept beside the indexed folder, not in it, so writing the index file causes no changes
        // in the tree under test.
        indexFile = home.path() + QStringLiteral("/cache/file-index");
    }

    // Makes missing parent folders, then a file of the given size with no content written, or just
    // a folder when the path ends in a slash. A failed ASSERT returns from this helper only; the
    // test carries on with the failure recorded.
    void make(const QString& relative, qint64 size = 10)
    {
        const QString path = root + u'/' + relative;
        if (relative.endsWith(u'/')) {
            ASSERT_TRUE(QDir().mkpath(path));
            return;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }

    std::unique_ptr<FileIndex> startIndex(int watchLimit = 0)
    {
        FileIndex::Options options;
        options.root = root;
        options.file = indexFile;
        options.threads = 4;
        options.makeWatcher = [this, watchLimit] { return std::make_unique<HeldWatcher>(control, watchLimit); };
        auto index = std::make_unique<FileIndex>(options);
        // Connected before start(), so a ready signal that comes quickly is not missed. On a
        // timeout the index is still returned, with the failure recorded.
        QSignalSpy ready(index.get(), &FileIndex::ready);
        index->start();
        EXPECT_TRUE(ready.wait(20000));
        return index;
    }

    QByteArray path(const QString& relative) const { return QFile::encodeName(root + u'/' + relative); }

    // Waits on the index's change signal until `relative` is held, or no longer held.
    bool waitUntilHeld(FileIndex& index, const QString& relative, bool held = true)
    {
        // A signal may concern some other path, so each one only leads to another look at the
        // index. The ten seconds run anew for each signal and do not limit the whole wait.
        QSignalSpy changed(&index, &FileIndex::changed);
        while (index.contains(path(relative)) != held) {
            if (!changed.wait(10000))
                return false;
        }
        return true;
    }

    QStringList names(const FileIndex& index, const QString& text, int limit = 60)
    {
        QStringList found;
        for (const FoundFile& file : index.search(FileQuery::parse(text, QDateTime::currentDateTimeUtc()), limit).found)
            found.append(QDir(root).relativeFilePath(file.path));
        // Sorted by path, so comparisons here say nothing about ranking. Duplicates stay in, so a
        // file found twice fails them.
        found.sort();
        return found;
    }

    TempHome home;
    QString root;
    QString indexFile;
    WatcherControl control;
};

} // namespace

TEST_F(FileIndexTest, FilesMadeRenamedAndDeletedAreTakenInFromTheirChanges)
{
    make(QStringLiteral("Documents/old-notes.txt"));
    make(QStringLiteral("Photos/2024/beach.jpg"));
    auto index = startIndex();
    EXPECT_EQ(names(*index, QStringLiteral("beach")), QStringList { "Photos/2024/beach.jpg" });

    make(QStringLiteral("Documents/plan.txt"));
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Documents/plan.txt")));

    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/Documents/plan.txt"), root + QStringLiteral("/Documents/roadmap.txt")));
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Documents/roadmap.txt")));
    // No wait here: once the new name is held the old one has to be gone already.
    EXPECT_FALSE(index->contains(path(QStringLiteral("Documents/plan.txt"))));

    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Documents/old-notes.txt")));
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Documents/old-notes.txt"), false));

    // A folder made with files already in it, before its own watch exists.
    const QString drafts = root + QStringLiteral("/Documents/drafts");
    // Built outside the indexed folder, so the index hears of one move of the top folder and
    // nothing about what is in it. It has to read the folder to find the chapter.
    const QString staged = home.path() + QStringLiteral("/staged");
    QDir().mkpath(staged + QStringLiteral("/deep"));
    QFile(staged + QStringLiteral("/deep/chapter-one.md")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().rename(staged, drafts));
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Documents/drafts/deep/chapter-one.md")));

    // A renamed folder keeps what is in it, under its new name.
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/Photos"), root + QStringLiteral("/Pictures")));
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Pictures/2024/beach.jpg")));
    EXPECT_FALSE(index->contains(path(QStringLiteral("Photos/2024/beach.jpg"))));
    make(QStringLiteral("Pictures/2024/dunes.jpg"));
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Pictures/2024/dunes.jpg")));

    // Hidden, and it leaves the index.
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/Pictures"), root + QStringLiteral("/.Pictures")));
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Pictures/2024/beach.jpg"), false));
    EXPECT_TRUE(names(*index, QStringLiteral("jpg")).isEmpty());

    // A folder that becomes a cache leaves it too.
    make(QStringLiteral("Documents/drafts/CACHEDIR.TAG"));
    // The tag made here is ten zero bytes, so it has to count without its standard signature. The
    // wait is on the folder itself, which leaves along with its contents.
    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Documents/drafts"), false));

    EXPECT_EQ(names(*index, QStringLiteral("roadmap")), QStringList { "Documents/roadmap.txt" });
}

TEST_F(FileIndexTest, ChangesLostToAFullQueueAreReadAgainFromDisk)
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int queueLimit = limitFile.readAll().trimmed().toInt();
    ASSERT_GT(queueLimit, 0);
    make(QStringLiteral("inbox/"));
    auto index = startIndex();

    // The index's thread stops at the first change while the kernel's queue overflows: every
    // file made here is at least one change.
    control.holdNext = true;
    make(QStringLiteral("inbox/first.txt"));
    ASSERT_TRUE(control.held.try_acquire_for(10s));
    const QByteArray inbox = path(QStringLiteral("inbox"));
    // The bound is inclusive: with a limit of 16384 this makes burst-0 to burst-16384, which is
    // 16385 files and so at least one change more than the queue can hold.
    for (int i = 0; i <= queueLimit; ++i) {
        const int fd = ::open((inbox + "/burst-" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Made when the queue is already full, so its own event is dropped and only reading the folder
    // again can find it.
    make(QStringLiteral("inbox/last-report.txt"));
    control.release.release();

    ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("inbox/last-report.txt")));
    EXPECT_TRUE(index->contains(path(QStringLiteral("inbox/burst-%1").arg(queueLimit))));
    EXPECT_EQ(names(*index, QStringLiteral("last-report")), QStringList { "inbox/last-report.txt" });
}

TEST_F(FileIndexTest, FoldersBeyondTheWatchLimitAreWalkedAndNothingGoesMissing)
{
    // Six folders and the root make seven to watch against a limit of 3, so some are left without
    // a watch.
    const QStringList folders { "a", "a/b", "a/b/c", "d", "d/e", "f" };
    for (const QString& folder : folders)
        make(folder + QStringLiteral("/report-") + QString(folder).replace(u'/', u'-') + QStringLiteral(".txt"));

    FileSearch::Options options;
    options.root = root;
    options.indexFile = indexFile;
    options.watchLimit = 3;
    FileSearch search(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.index()->isReady(); }, 20000));
    EXPECT_GT(search.index()->unwatchedFolderCount(), 0);

    // Runs one search to its end and returns sorted relative paths. The optional keeps an empty
    // result apart from no result yet; a timeout records a failure and returns an empty list.
    const auto found = [&](const QString& text) {
        std::optional<QStringList> names;
        search.onResults = [&](const FileQuery&, const QList<QUrl>& files) {
            names = QStringList();
            for (const QUrl& file : files)
                names->append(QDir(root).relativeFilePath(file.toLocalFile()));
            names->sort();
        };
        search.search(FileQuery::parse(text, QDateTime::currentDateTimeUtc()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return names.has_value(); }, 20000));
        return names.value_or(QStringList());
    };
    QStringList expected;
    for (const QString& folder : folders)
        expected.append(folder + QStringLiteral("/report-") + QString(folder).replace(u'/', u'-') + QStringLiteral(".txt"));
    expected.sort();
    EXPECT_EQ(found(QStringLiteral("report")), expected);

    // New files everywhere: the watched folders report them, the others are walked.
    QStringList made;
    for (const QString& folder : folders) {
        made.append(folder + QStringLiteral("/fresh.txt"));
        make(made.last());
    }
    made.sort();
    QSignalSpy changed(search.index(), &FileIndex::changed);
    // Change signals already accounted for. If more have come since, the loop searches again at
    // once; otherwise it waits for one, so it neither spins nor waits for a signal that has
    // passed.
    qsizetype seen = 0;
    while (found(QStringLiteral("fresh")) != made) {
        // A change taken in while the search ran is already counted.
        if (changed.count() == seen) {
            ASSERT_TRUE(changed.wait(10000)) << found(QStringLiteral("fresh")).join(u' ').toStdString();
        }
        seen = changed.count();
    }
}

TEST_F(FileIndexTest, AnswersAreReadAgainFromDiskBeforeTheyAreGiven)
{
    make(QStringLiteral("big/archive-one.zip"), 3'000'000);
    make(QStringLiteral("big/archive-two.zip"), 3'000'000);
    make(QStringLiteral("big/archive-three.zip"), 3'000'000);
    auto index = startIndex();
    EXPECT_EQ(names(*index, QStringLiteral("archive over 2 mb")),
              (QStringList { "big/archive-one.zip", "big/archive-three.zip", "big/archive-two.zip" }));

    // Changes the index never hears of.
    control.dropping = true;
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/big/archive-one.zip")));
    ASSERT_TRUE(QFile::resize(root + QStringLiteral("/big/archive-two.zip"), 100));
    // Shows that the removal was kept from the index, so the right answers below can only come
    // from looking at the disk during the search.
    EXPECT_TRUE(index->contains(path(QStringLiteral("big/archive-one.zip"))));
    EXPECT_EQ(names(*index, QStringLiteral("archive over 2 mb")), QStringList { "big/archive-three.zip" });
    EXPECT_EQ(names(*index, QStringLiteral("archive")), (QStringList { "big/archive-three.zip", "big/archive-two.zip" }));
}

TEST_F(FileIndexTest, AKeptIndexIsLoadedAndABrokenOrForeignOneIsReadAgain)
{
    make(QStringLiteral("Documents/kept.txt"));
    make(QStringLiteral("Documents/gone-since.txt"));
    {
        auto first = startIndex();
        ASSERT_TRUE(first->contains(path(QStringLiteral("Documents/gone-since.txt"))));
    }
    QFile kept(indexFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray good = kept.readAll();
    kept.close();
    ASSERT_GT(good.size(), 16);
    // Deleted while the launcher was not running.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Documents/gone-since.txt")));

    QByteArray otherRoot = good;
    const QByteArray rootBytes = QFile::encodeName(root);
    // The two words have the same length, so the offsets stay right and only the path differs.
    otherRoot.replace(otherRoot.indexOf(rootBytes), rootBytes.size(), QByteArray(rootBytes).replace("home", "hove"));
    QByteArray otherVersion = good;
    otherVersion[8] = char(otherVersion[8] + 1);
    QByteArray loop = good; // the first entry below the home says it is its own parent
    // Where the second entry starts: 20 bytes before the root path, the path itself, then 25 bytes
    // for the home's own entry. A root path of 30 bytes gives 75.
    const qsizetype second = 8 + 4 + 4 + 4 + rootBytes.size() + 4 + 1 + 2 + 8 + 8 + 2;
    // Entries count from 0 with the home first, so this one is number 1, and a parent of 1 points
    // back at itself.
    loop[second] = 1;
    loop[second + 1] = 0;
    QByteArray huge = good; // claims more entries than the file could hold
    huge[12] = char(0xff);
    huge[13] = char(0xff);
    huge[14] = char(0xff);

    struct Case {
        const char* name;
        QByteArray content;
        bool loads;
    };
    const Case cases[] = {
        { "kept", good, true },
        { "garbage", QByteArray(4096, 'x'), false },
        { "cut short", good.left(good.size() - 5), false },
        { "empty", QByteArray(), false },
        { "another version", otherVersion, false },
        { "another home", otherRoot, false },
        { "loop", loop, false },
        { "huge count", huge, false },
    };
    for (const Case& c : cases) {
        QFile file(indexFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();

        // A loaded index is ready while the folder has yet to be read again (held here), so it
        // still holds the file deleted meanwhile; a discarded one is read from the folder.
        control.watchesHeld = c.loads;
        // For content that should be discarded the watches are free, since such an index gets
        // ready only by reading the folder and would time out here otherwise.
        auto index = startIndex();
        // Declared after the index, so it runs before the index is destroyed: a failed ASSERT then
        // leaves no thread blocked in watch().
        const auto releaseFirst = qScopeGuard([&] { control.releaseWatches(); });
        EXPECT_EQ(index->contains(path(QStringLiteral("Documents/gone-since.txt"))), c.loads) << c.name;
        // Empty in every case, even while a loaded index still holds the path, because the search
        // checks the disk before it answers.
        EXPECT_EQ(names(*index, QStringLiteral("since")), QStringList()) << c.name;
        EXPECT_EQ(names(*index, QStringLiteral("kept")), QStringList { "Documents/kept.txt" }) << c.name;
        control.releaseWatches();
        ASSERT_TRUE(waitUntilHeld(*index, QStringLiteral("Documents/gone-since.txt"), false)) << c.name;
        index.reset();

        // What it kept then loads.
        control.watchesHeld = true;
        // With the watches held the folder cannot be read, so getting ready and knowing kept.txt
        // both depend on the file the last index left behind.
        auto again = startIndex();
        const auto releaseAgain = qScopeGuard([&] { control.releaseWatches(); });
        EXPECT_TRUE(again->contains(path(QStringLiteral("Documents/kept.txt")))) << c.name;
        control.releaseWatches();
    }
}
