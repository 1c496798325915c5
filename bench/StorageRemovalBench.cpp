// Permanent removal of a 100,000-file tree by the deletion coordinator against `rm -rf` of an
// identical tree, and moving a folder of 20,000 files to the Trash on the same device.
#include "VantrelCore/Storage/DeletionCoordinator.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void makeTree(const QString& root, int folders, int filesPerFolder)
{
    for (int f = 0; f < folders; ++f) {
        const QByteArray folder = QFile::encodeName(root + QStringLiteral("/d%1").arg(f));
        QDir().mkpath(QString::fromLocal8Bit(folder));
        for (int i = 0; i < filesPerFolder; ++i) {
            // The name is already in the file system's encoding, so each file costs only the open,
            // write and close calls.
            const int fd = ::open((folder + "/f" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT, 0644);
            (void)::write(fd, "x", 1);
            ::close(fd);
        }
    }
}

// Builds by hand the record a removal request needs, without a scan. The tree must exist already,
// because the identity is its device and inode number read from disk. The kind is fixed, so pass
// only directories.
FileRecord recordOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    FileRecord record;
    record.path = path;
    record.name = StoragePath::lastComponent(path);
    record.kind = FileKind::directory;
    record.identity = FileIdentity { quint64(status.st_dev), quint64(status.st_ino) };
    return record;
}

} // namespace

int main()
{
    // Deleted with all that is left in it when main returns, including what was moved to the
    // Trash.
    QTemporaryDir work;
    // The Trash of this run lives beside the trees, on the same device.
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.path() + QStringLiteral("/data")));
    const QString ours = work.path() + QStringLiteral("/ours");
    const QString theirs = work.path() + QStringLiteral("/theirs");
    // 100 folders of 1000 files each, the same for both trees.
    makeTree(ours, 100, 1000);
    makeTree(theirs, 100, 1000);
    ::sync();

    DeletionCoordinator coordinator;
    QElapsedTimer timer;
    // The sync above has written both trees out, so pending writes from building them do not slow
    // the first removal.
    timer.start();
    // Blocks until rm exits, so its time includes starting the process.
    QProcess::execute(QStringLiteral("rm"), { QStringLiteral("-rf"), theirs });
    const double rmMs = timer.nsecsElapsed() / 1e6;
    ::sync();
    // Restarted only after the sync, so that writes left over from rm are not charged to the
    // coordinator.
    timer.restart();
    const auto results = coordinator.execute({ { recordOf(ours) }, DeletionMode::permanent, QStringLiteral("DELETE") });
    const double oursMs = timer.nsecsElapsed() / 1e6;
    std::printf("permanent removal, 100,000 files: %.0f ms (%s)\n", oursMs, qPrintable(results.value(0).message));
    std::printf("rm -rf, 100,000 files:            %.0f ms\n", rmMs);
    std::printf("ratio removal / rm -rf:           %.2f (target <= 1.2)\n", oursMs / rmMs);

    const QString large = work.path() + QStringLiteral("/large");
    makeTree(large, 20, 1000);
    timer.restart();
    const auto trashed = coordinator.execute({ { recordOf(large) }, DeletionMode::trash, std::nullopt });
    const double trashMs = timer.nsecsElapsed() / 1e6;
    // The last of the 20 folders, d19, stands for the whole tree: its 1000 files plus the "." and
    // ".." entries that QDir counts by default make 1002.
    const bool moved = trashed.value(0).succeeded && QDir(trashed.value(0).resultingPath.value_or(QString()) + QStringLiteral("/d19")).count() == 1002;
    std::printf("trash of a folder of 20,000 files: %.2f ms (%s, contents %s)\n", trashMs,
        qPrintable(trashed.value(0).resultingPath.value_or(trashed.value(0).message)), moved ? "moved whole" : "NOT moved");
    return 0;
}
