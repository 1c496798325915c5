#include "VantrelCore/Storage/DeletionCoordinator.h"

#include "VantrelCore/Storage/SafetyPolicy.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QDateTime>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <expected>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr mode_t trashFolderMode = 0700;
constexpr mode_t trashInfoMode = 0600;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) { }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

DeletionFailure systemFailure(int error)
{
    return { error, QString::fromLocal8Bit(std::strerror(error)) };
}

DeletionFailure policyFailure(const QString& message)
{
    return { 0, message };
}

QList<QByteArray> components(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts;
}

// The item's folder opened component by component from "/" without following any link, and
// the item itself checked on that folder: the handles every later step works on.
struct PinnedItem {
    Descriptor parent;
    QByteArray name;
    QByteArray path;
    struct stat status {};
};

std::expected<PinnedItem, DeletionFailure> pin(const QString& canonicalPath, const FileIdentity& identity)
{
    PinnedItem item;
    item.path = StoragePath::toBytes(canonicalPath);
    const QList<QByteArray> parts = components(item.path);
    if (parts.isEmpty())
        return std::unexpected(policyFailure(SafetyPolicy::blockedRootMessage()));
    Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return std::unexpected(systemFailure(errno));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        Descriptor next(::openat(folder.get(), parts[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int error = errno;
            struct stat status {};
            if (::fstatat(folder.get(), parts[i].constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
                return std::unexpected(policyFailure(SafetyPolicy::symbolicLinkMessage()));
            if (error == ENOENT || error == ENOTDIR)
                return std::unexpected(policyFailure(SafetyPolicy::vanishedMessage()));
            return std::unexpected(systemFailure(error));
        }
        folder = std::move(next);
    }
    item.name = parts.last();
    if (::fstatat(folder.get(), item.name.constData(), &item.status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(policyFailure(SafetyPolicy::vanishedMessage()));
    if (S_ISLNK(item.status.st_mode))
        return std::unexpected(policyFailure(SafetyPolicy::symbolicLinkMessage()));
    if (quint64(item.status.st_dev) != identity.device || quint64(item.status.st_ino) != identity.inode)
        return std::unexpected(policyFailure(SafetyPolicy::changedMessage()));
    item.parent = std::move(folder);
    return item;
}

// Where an item lies. The mount is compared as well as the device, since a bind mount of the
// same file system keeps its device number; a kernel that reports no mount id leaves 0.
struct Placement {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    quint64 mount = 0;
};

std::optional<Placement> placementAt(int folder, const char* name)
{
    struct statx status {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &status) != 0)
        return std::nullopt;
    return Placement { makedev(status.stx_dev_major, status.stx_dev_minor), ino_t(status.stx_ino), mode_t(status.stx_mode),
        (status.stx_mask & STATX_MNT_ID) ? quint64(status.stx_mnt_id) : 0 };
}

bool sameMount(const Placement& a, const Placement& b)
{
    return a.device == b.device && a.mount == b.mount;
}

// Trash ---------------------------------------------------------------------------------------

bool makeFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), trashFolderMode) == 0 || errno == EEXIST) {
        struct stat status {};
        return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    return false;
}

bool makeFolders(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0)
        return S_ISDIR(status.st_mode);
    if (slash > 0 && !makeFolders(path.first(slash)))
        return false;
    return makeFolder(path);
}

struct TrashPlace {
    QByteArray folder;      // holds "files" and "info"
    QByteArray topDirectory; // empty for the home trash, whose info keeps absolute paths
};

// The top folder of the mount that holds the item: its highest folder on that same mount, found
// on the disk itself, so that a volume mounted a moment ago, or a bind mount, is seen as it is
// now. None when the item is itself the top of a mount.
std::optional<QByteArray> mountTopAbove(const PinnedItem& item, const Placement& own)
{
    const std::optional<Placement> folder = placementAt(item.parent.get(), "");
    if (!folder || !sameMount(*folder, own))
        return std::nullopt;
    QByteArray top = item.path.first(item.path.lastIndexOf('/')); // empty for "/"
    while (!top.isEmpty()) {
        const qsizetype slash = top.lastIndexOf('/');
        const QByteArray above = slash == 0 ? QByteArray("/") : top.first(slash);
        const std::optional<Placement> placement = placementAt(AT_FDCWD, above.constData());
        if (!placement || !sameMount(*placement, own))
            return top;
        top = slash == 0 ? QByteArray() : above;
    }
    return QByteArray("/");
}

// The home trash when it lies on the item's file system, else the volume's own trash
// (".Trash/<uid>" when the volume's administrator made a safe ".Trash", else ".Trash-<uid>").
std::optional<TrashPlace> trashFor(const PinnedItem& item)
{
    const QByteArray home = StoragePath::toBytes(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"));
    struct stat status {};
    if (makeFolders(home) && ::stat(home.constData(), &status) == 0 && status.st_dev == item.status.st_dev)
        return TrashPlace { home, {} };

    // A trash folder is only ever made at the top of the item's own mount.
    const std::optional<Placement> itemPlacement = placementAt(item.parent.get(), item.name.constData());
    const std::optional<QByteArray> mountTop = itemPlacement ? mountTopAbove(item, *itemPlacement) : std::nullopt;
    if (!mountTop)
        return std::nullopt;
    const QByteArray& top = *mountTop;
    const QByteArray topPrefix = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray shared = topPrefix + "/.Trash";
    if (::lstat(shared.constData(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)) {
        const QByteArray own = shared + '/' + uid;
        if (makeFolder(own) && ::stat(own.constData(), &status) == 0 && status.st_dev == item.status.st_dev)
            return TrashPlace { own, top };
    }
    const QByteArray own = topPrefix + "/.Trash-" + uid;
    if (makeFolder(own) && ::stat(own.constData(), &status) == 0 && status.st_dev == item.status.st_dev)
        return TrashPlace { own, top };
    return std::nullopt;
}

// The item's name in the trash. It is free, since the info keeps the original path, so a long
// one is shortened, at a whole character and keeping a short extension, for it and its info
// file to fit in a name; the numbered attempts keep shortened names apart.
QByteArray trashName(const QByteArray& name, int attempt)
{
    constexpr qsizetype nameLimit = NAME_MAX - qsizetype(sizeof ".trashinfo" - 1);
    constexpr qsizetype extensionLimit = 16;
    const QByteArray number = attempt == 1 ? QByteArray() : ' ' + QByteArray::number(attempt);
    if (name.size() + number.size() <= nameLimit)
        return name + number;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray extension = dot > 0 && name.size() - dot <= extensionLimit ? name.sliced(dot) : QByteArray();
    qsizetype keep = nameLimit - number.size() - extension.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.first(keep) + number + extension;
}

std::expected<QString, DeletionFailure> moveToTrash(const PinnedItem& item)
{
    const std::optional<TrashPlace> place = trashFor(item);
    if (!place || !makeFolder(place->folder + "/files") || !makeFolder(place->folder + "/info"))
        return std::unexpected(policyFailure(DeletionCoordinator::noTrashMessage()));
    Descriptor files(::open((place->folder + "/files").constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Descriptor info(::open((place->folder + "/info").constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!files.valid() || !info.valid())
        return std::unexpected(policyFailure(DeletionCoordinator::noTrashMessage()));

    QByteArray original = item.path;
    if (!place->topDirectory.isEmpty() && place->topDirectory != "/")
        original = original.mid(place->topDirectory.size() + 1);
    else if (!place->topDirectory.isEmpty())
        original = original.mid(1);
    const QByteArray record = "[Trash Info]\nPath=" + original.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';

    constexpr int maximumAttempts = 10000;
    for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
        const QByteArray name = trashName(item.name, attempt);
        const QByteArray infoName = name + ".trashinfo";
        // The info file is claimed first, so two programs never pick one name.
        Descriptor infoFile(::openat(info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            trashInfoMode));
        if (!infoFile.valid()) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(systemFailure(errno));
        }
        if (::write(infoFile.get(), record.constData(), size_t(record.size())) != record.size()) {
            const int error = errno;
            ::unlinkat(info.get(), infoName.constData(), 0);
            return std::unexpected(systemFailure(error));
        }
        if (::renameat2(item.parent.get(), item.name.constData(), files.get(), name.constData(), RENAME_NOREPLACE) == 0)
            return StoragePath::fromBytes(place->folder + "/files/" + name);
        const int error = errno;
        ::unlinkat(info.get(), infoName.constData(), 0);
        if (error == EEXIST)
            continue;
        if (error == EXDEV)
            return std::unexpected(policyFailure(DeletionCoordinator::noTrashMessage()));
        return std::unexpected(systemFailure(error));
    }
    return std::unexpected(systemFailure(EEXIST));
}

// Permanent removal ---------------------------------------------------------------------------

struct RemovalTally {
    qint64 leftOnOtherMounts = 0;
    int firstError = 0;

    void note(int error)
    {
        if (!firstError)
            firstError = error;
    }
};

// One folder being emptied: what it held when it was listed and how far the walk got in it.
struct Level {
    Descriptor folder; // closed while the walk is far below it
    QByteArray name; // in the level above
    Placement placement;
    QList<QByteArray> names;
    QList<unsigned char> types;
    qsizetype next = 0;
    bool keepsSomething = false; // something inside it was left in place
};

// Folders kept open above the one being emptied; the others are opened again on the way back.
constexpr qsizetype openLevels = 16;

void list(Level& level, RemovalTally& tally)
{
    const int listing = ::dup(level.folder.get());
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        tally.note(errno);
        if (listing >= 0)
            ::close(listing);
        level.keepsSomething = true;
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // A listing cut short leaves the folder in place rather than half known.
            if (errno != 0) {
                tally.note(errno);
                level.keepsSomething = true;
            }
            break;
        }
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..") {
            level.names.append(name.toByteArray());
            level.types.append(entry->d_type);
        }
    }
    ::closedir(dir);
}

// Empties the opened folder without following links or crossing into another mount. The walk
// is a loop over a list of levels, not a recursion, and keeps only the deepest few folders open:
// it climbs back through "..", checked against the folder it came down from, so neither the
// depth of the tree nor the open-file limit stops it.
std::expected<void, DeletionFailure> removeContents(Descriptor top, const Placement& topPlacement, RemovalTally& tally)
{
    std::vector<Level> levels;
    levels.push_back(Level { std::move(top), {}, topPlacement, {}, {}, 0, false });
    list(levels.back(), tally);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            if (levels.size() == 1)
                return {};
            Level& above = levels[levels.size() - 2];
            if (!above.folder.valid()) {
                Descriptor parent(::openat(level.folder.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                const std::optional<Placement> found = parent.valid() ? placementAt(parent.get(), "") : std::nullopt;
                if (!found || found->device != above.placement.device || found->inode != above.placement.inode)
                    return std::unexpected(policyFailure(SafetyPolicy::changedMessage()));
                above.folder = std::move(parent);
            }
            const QByteArray name = std::move(level.name);
            const bool kept = level.keepsSomething;
            levels.pop_back();
            Level& parent = levels.back();
            if (!kept && ::unlinkat(parent.folder.get(), name.constData(), AT_REMOVEDIR) != 0) {
                tally.note(errno);
                parent.keepsSomething = true;
            }
            parent.keepsSomething |= kept;
            continue;
        }
        const qsizetype i = level.next++;
        const QByteArray name = level.names[i];
        const int folder = level.folder.get();
        // What the listing says is no folder is unlinked at once; unlinking never follows a link,
        // and a folder put in its place since is refused (EISDIR) and looked at below.
        if (level.types[i] != DT_DIR && level.types[i] != DT_UNKNOWN && ::unlinkat(folder, name.constData(), 0) == 0)
            continue;
        const std::optional<Placement> placement = placementAt(folder, name.constData());
        if (!placement) {
            if (errno != ENOENT) {
                tally.note(errno);
                level.keepsSomething = true;
            }
            continue;
        }
        if (!sameMount(*placement, topPlacement)) {
            // A folder, or a file, that another file system or a bind mount covers.
            ++tally.leftOnOtherMounts;
            level.keepsSomething = true;
            continue;
        }
        if (!S_ISDIR(placement->mode)) {
            if (::unlinkat(folder, name.constData(), 0) != 0) {
                tally.note(errno);
                level.keepsSomething = true;
            }
            continue;
        }
        Descriptor child(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const std::optional<Placement> opened = child.valid() ? placementAt(child.get(), "") : std::nullopt;
        if (!opened || opened->inode != placement->inode || !sameMount(*opened, *placement)) {
            tally.note(child.valid() ? ESTALE : errno);
            level.keepsSomething = true;
            continue;
        }
        Level below { std::move(child), name, *opened, {}, {}, 0, false };
        list(below, tally);
        if (qsizetype(levels.size()) >= openLevels)
            levels[levels.size() - size_t(openLevels)].folder.reset();
        levels.push_back(std::move(below));
    }
    return {};
}

std::expected<void, DeletionFailure> removePermanently(const PinnedItem& item)
{
    if (!S_ISDIR(item.status.st_mode)) {
        if (::unlinkat(item.parent.get(), item.name.constData(), 0) != 0)
            return std::unexpected(systemFailure(errno));
        return {};
    }
    Descriptor folder(::openat(item.parent.get(), item.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return std::unexpected(systemFailure(errno));
    const std::optional<Placement> placement = placementAt(folder.get(), "");
    if (!placement || placement->device != item.status.st_dev || placement->inode != item.status.st_ino)
        return std::unexpected(policyFailure(SafetyPolicy::changedMessage()));
    RemovalTally tally;
    if (auto emptied = removeContents(std::move(folder), *placement, tally); !emptied)
        return emptied;
    if (tally.firstError)
        return std::unexpected(systemFailure(tally.firstError));
    if (tally.leftOnOtherMounts > 0)
        return std::unexpected(policyFailure(DeletionCoordinator::partlyRemovedMessage(tally.leftOnOtherMounts)));
    if (::unlinkat(item.parent.get(), item.name.constData(), AT_REMOVEDIR) != 0)
        return std::unexpected(systemFailure(errno));
    return {};
}

bool isApplicationPlace(const FileRecord& record)
{
    const QString home = SafetyPolicy::homePath();
    return record.kind == FileKind::package || record.fileExtension == u"appimage" || record.fileExtension == u"desktop"
        || record.path.startsWith(home + QStringLiteral("/Applications/"))
        || record.path.startsWith(QStringLiteral("/opt/"));
}

} // namespace

QString toString(DeletionMode mode)
{
    return mode == DeletionMode::trash ? QStringLiteral("trash") : QStringLiteral("permanent");
}

std::optional<DeletionMode> deletionModeFromString(QStringView text)
{
    if (text == u"trash")
        return DeletionMode::trash;
    if (text == u"permanent")
        return DeletionMode::permanent;
    return std::nullopt;
}

QList<DeletionItemResult> DeletionCoordinator::execute(const DeletionRequest& request)
{
    QMutexLocker locker(&m_mutex);
    QList<DeletionItemResult> results;
    results.reserve(request.records.size());
    if (request.mode == DeletionMode::permanent && request.typedConfirmation != confirmationText()) {
        for (const FileRecord& record : request.records)
            results.append({ QUuid::createUuid(), record.path, false, std::nullopt, confirmationMessage() });
        return results;
    }
    for (const FileRecord& record : request.records)
        results.append(process(record, request.mode));
    return results;
}

DeletionItemResult DeletionCoordinator::process(const FileRecord& record, DeletionMode mode)
{
    DeletionItemResult result { QUuid::createUuid(), record.path, false, std::nullopt, QString() };
    const auto fail = [&](const DeletionFailure& failure) {
        result.message = deletionMessage(failure, record);
        return result;
    };
    if (const auto valid = SafetyPolicy::validate(record); !valid)
        return fail(policyFailure(valid.error().description()));
    if (m_afterValidation)
        m_afterValidation(record);
    // The path validated is the path acted on: the canonical one, opened anew without links.
    const auto item = pin(*SafetyPolicy::canonicalPath(record.path), *record.identity);
    if (!item)
        return fail(item.error());
    if (mode == DeletionMode::trash) {
        const auto moved = moveToTrash(*item);
        if (!moved)
            return fail(moved.error());
        result.resultingPath = *moved;
        result.message = trashedMessage();
    } else {
        const auto removed = removePermanently(*item);
        if (!removed)
            return fail(removed.error());
        result.message = removedMessage();
    }
    result.succeeded = true;
    return result;
}

QString DeletionCoordinator::deletionMessage(const DeletionFailure& failure, const FileRecord& record)
{
    const bool refused = failure.errorNumber == EPERM || failure.errorNumber == EACCES;
    if (refused && isApplicationPlace(record))
        return appManagementMessage();
    return failure.description;
}

QString DeletionCoordinator::confirmationMessage()
{
    return QStringLiteral("Type DELETE to confirm permanent removal.");
}

QString DeletionCoordinator::trashedMessage()
{
    return QStringLiteral("Moved to Trash. Space is reclaimed after Trash is emptied.");
}

QString DeletionCoordinator::removedMessage()
{
    return QStringLiteral("Permanently removed.");
}

QString DeletionCoordinator::appManagementMessage()
{
    return QStringLiteral("The system blocked app deletion. Remove an application installed by the package manager "
                          "with the package manager (such as Software or apt), then try again.");
}

QString DeletionCoordinator::noTrashMessage()
{
    return QStringLiteral("No Trash on this disk can take the item, so it was left in place.");
}

QString DeletionCoordinator::partlyRemovedMessage(qint64 itemsLeft)
{
    return QStringLiteral("Partly removed: %1 folder(s) on another file system inside it were left in place.").arg(itemsLeft);
}
