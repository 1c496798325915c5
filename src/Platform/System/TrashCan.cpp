/*
 * Finds the trash folders on mounted volumes and deletes what trash folders hold. `empty` walks
 * the folders it is given and passes each entry to `removeEntry`, which first makes the folders
 * inside writable and then deletes the tree. An entry that can't be deleted is counted and the
 * walk goes on, so one stubborn item doesn't keep the others. File system calls report through
 * error codes instead of exceptions.
 */
#include "Platform/System/TrashCan.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Trashed folders keep their permissions; a read-only one would stop its contents from going.
void makeFoldersRemovable(const fs::path& root)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a trashed link to a folder ends here and its
    // target keeps its permissions.
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return;
    // The root comes first: without read and search permission on it, the iterator below could not
    // list it.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    // The iterator yields a folder before it descends into it, so permissions added in the loop
    // body are in place when `increment` opens that folder.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        // `is_directory` follows links, hence the second test; without it a link's target would be
        // changed.
        if (it->is_directory(statusError) && !it->is_symlink(statusError))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, statusError);
    }
}

bool removeEntry(const fs::path& entry, QString& firstError)
{
    makeFoldersRemovable(entry);
    std::error_code error;
    fs::remove_all(entry, error);
    if (!error)
        return true;
    // Only the first reason is kept, since the final message has room for one.
    if (firstError.isEmpty())
        firstError = QString::fromStdString(entry.filename().string()) + QStringLiteral(": ")
            + QString::fromLocal8Bit(error.message().c_str());
    return false;
}

} // namespace

QStringList TrashCan::volumeTrashes()
{
    QStringList folders;
    const QString uid = QString::number(::getuid());
    const QString home = QDir::homePath();
    const QStorageInfo homeVolume(home);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // The home volume is left out because its trash is a path of its own, and nothing can be
        // deleted from a read-only volume.
        if (!volume.isValid() || !volume.isReady() || volume.isReadOnly() || volume == homeVolume)
            continue;
        const QString top = volume.rootPath();
        const QString shared = top + QStringLiteral("/.Trash");
        struct stat info {};
        // A shared trash that is a link or lacks the sticky bit must not be used.
        if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && (info.st_mode & S_ISVTX) && QFileInfo::exists(shared + u'/' + uid))
            folders.append(shared + u'/' + uid);
        // For user 1000 this is ".Trash-1000", next to ".Trash/1000" above. A volume that has both
        // adds both. lstat doesn't follow links, so a link in this place is not taken for a
        // folder.
        const QString own = top + QStringLiteral("/.Trash-") + uid;
        if (::lstat(QFile::encodeName(own).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            folders.append(own);
    }
    return folders;
}

std::expected<TrashCan::Report, SystemActionError> TrashCan::empty(const QStringList& trashFolders)
{
    Report report;
    int failures = 0;
    QString firstError;
    for (const QString& folder : trashFolders) {
        const fs::path root(QFile::encodeName(folder).toStdString());
        std::error_code error;
        // A trash that was never created counts as empty, not as a failure.
        if (!fs::is_directory(fs::symlink_status(root, error)))
            continue;
        for (const char* part : { "files", "info" }) {
            const fs::path sub = root / part;
            if (!fs::is_directory(fs::symlink_status(sub, error)))
                continue;
            for (auto it = fs::directory_iterator(sub, error); !error && it != fs::directory_iterator(); it.increment(error)) {
                if (removeEntry(it->path(), firstError)) {
                    // Items are counted by their entry in "files" alone. Three trashed files with
                    // three records in "info" make six removals but a count of 3.
                    if (part == std::string_view("files"))
                        ++report.itemsRemoved;
                } else {
                    ++failures;
                }
            }
            // Set when the folder could not be opened or read to its end; what was left unread
            // counts as one failure.
            if (error) {
                ++failures;
                if (firstError.isEmpty())
                    firstError = QString::fromLocal8Bit(error.message().c_str());
            }
        }
        // The result is ignored: the cache may not exist, and losing it costs no user data.
        fs::remove(root / "directorysizes", error);
    }
    if (failures > 0)
        return std::unexpected(SystemActionError::failed(
            (failures == 1 ? QStringLiteral("1 item could not be removed from the trash")
                           : QStringLiteral("%1 items could not be removed from the trash").arg(failures))
            + QStringLiteral(" (") + firstError + QStringLiteral(").")));
    return report;
}
