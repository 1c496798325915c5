/*
 * Decides from a path whether an item may be removed and how risky that is. Paths are standardized
 * and then compared as text with fixed system folders, with places worked out once per process and
 * with the mount points, which are cached briefly. blockedReason gives a message for a path that
 * has to stay, risk grades the others, and validate runs the block check for one record and then
 * asks the disk whether it is still the same item.
 */
#include "VantrelCore/Storage/SafetyPolicy.h"

#include "VantrelCore/Storage/StoragePath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <array>
#include <chrono>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

constexpr auto mountTableLifetime = 1s;

// Compared for equality only: "/tmp" is blocked, while "/tmp/a" goes on to the other checks.
constexpr std::array fixedBlockedRoots = { u"/", u"/home", u"/media", u"/mnt", u"/tmp" };

// Unlike the roots above, these block everything below them as well.
constexpr std::array systemFolders = { u"/bin", u"/boot", u"/dev", u"/efi", u"/etc", u"/lib", u"/lib32",
    u"/lib64", u"/libx32", u"/lost+found", u"/opt", u"/proc", u"/root", u"/run", u"/sbin", u"/snap", u"/srv",
    u"/sys", u"/usr", u"/var" };

struct Places {
    QString home;
    QString resolvedHome;
    QString homeTrash;
    QString program;
    QString appImage;
    QString homeDotPrefix;
    QString resolvedHomeDotPrefix;
    QString homeApplicationsPrefix;
};

const Places& places()
{
    // Filled on first use, which the language makes thread-safe, and kept until exit: later
    // changes to the environment are not seen.
    static const Places value = [] {
        Places p;
        p.home = StoragePath::standardized(QDir::homePath());
        const QString resolved = QFileInfo(p.home).canonicalFilePath();
        // canonicalFilePath is empty when the path does not exist; the plain home then stands in.
        // Both forms are kept because a scan may reach the home through its link or its real path.
        p.resolvedHome = resolved.isEmpty() ? p.home : resolved;
        p.homeTrash = StoragePath::standardized(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"));
        p.program = StoragePath::standardized(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        const QString appImage = qEnvironmentVariable("APPIMAGE");
        // A missing or relative value leaves appImage empty, and blockedReason skips the
        // comparison for an empty path.
        if (appImage.startsWith(u'/'))
            p.appImage = StoragePath::standardized(appImage);
        // Ending the prefix in "/." matches every dot item directly in the home, such as
        // "/home/a/.config/x", but not "/home/a/x".
        p.homeDotPrefix = p.home + QStringLiteral("/.");
        p.resolvedHomeDotPrefix = p.resolvedHome + QStringLiteral("/.");
        p.homeApplicationsPrefix = p.home + QStringLiteral("/Applications/");
        return p;
    }();
    return value;
}

// "\040" and the like stand for spaces and other bytes in the mount table.
QString unescapeMountField(QByteArrayView field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash needs three more characters. "/mnt/my\040disk" becomes "/mnt/my disk": octal
        // 040 is 32, a space. Adding 3 here and 1 in the loop header steps over all four
        // characters; anything that is not octal is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.sliced(i + 1, 3).toByteArray().toInt(&ok, 8);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(field[i]);
    }
    return StoragePath::fromBytes(bytes);
}

QSet<QString> readMountTable()
{
    QSet<QString> points;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return points;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The mount point is the fifth field of a mountinfo line. The empty piece after the last
        // newline has one field and is passed over.
        if (fields.size() > 4)
            points.insert(unescapeMountField(fields[4]));
    }
    return points;
}

bool isProtectedComponent(QStringView component)
{
    return component == u".Trash" || component.startsWith(u".Trash-") || component == u".snapshots"
        || component == u"timeshift";
}

// Looks at every component, so trash and snapshot folders are found on any disk and at any depth,
// as in "/media/disk/.Trash-1000/files/x".
bool hasProtectedComponent(QStringView path)
{
    for (const QStringView component : path.tokenize(u'/', Qt::SkipEmptyParts)) {
        if (isProtectedComponent(component))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> SafetyPolicy::canonicalPath(const QString& path)
{
    // A relative path is turned down instead of being resolved against the working directory.
    if (!path.startsWith(u'/'))
        return std::nullopt;
    return StoragePath::standardized(path);
}

std::optional<QString> SafetyPolicy::blockedReason(const QString& path)
{
    const std::optional<QString> canonical = canonicalPath(path);
    if (!canonical)
        return vanishedMessage();
    return blockedReasonForCanonicalPath(*canonical);
}

// The path must already be standardized: the checks compare text, and "/home/" would not equal
// "/home".
std::optional<QString> SafetyPolicy::blockedReasonForCanonicalPath(const QString& path)
{
    return blockedReason(path, mountPoints());
}

// The first match picks the message, so order matters: "/proc" is normally a mount point and gets
// the disk message, while "/proc/1" gets the one for system folders. Taking the mounts as an
// argument lets one set serve many paths.
std::optional<QString> SafetyPolicy::blockedReason(const QString& path, const QSet<QString>& mounts)
{
    const Places& p = places();
    if (std::find(fixedBlockedRoots.begin(), fixedBlockedRoots.end(), path) != fixedBlockedRoots.end()
        || path == p.home || path == p.resolvedHome || mounts.contains(path))
        return blockedRootMessage();
    for (const QStringView folder : systemFolders) {
        if (StoragePath::isSameOrBelow(path, folder))
            return systemFolderMessage();
    }
    if (StoragePath::isSameOrBelow(path, p.homeTrash) || hasProtectedComponent(path))
        return protectedContentMessage();
    if ((!p.program.isEmpty() && path == p.program) || (!p.appImage.isEmpty() && path == p.appImage))
        return ownProgramMessage();
    return std::nullopt;
}

RiskLevel SafetyPolicy::risk(const QString& path)
{
    const std::optional<QString> canonical = canonicalPath(path);
    if (!canonical)
        return RiskLevel::blocked;
    const QString name = StoragePath::lastComponent(*canonical);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 marks a hidden file, not an extension: ".bashrc" has none, while
    // "a.tar.gz" has "gz".
    const QString extension = dot > 0 ? name.sliced(dot + 1) : QString();
    return risk(*canonical, name, extension);
}

RiskLevel SafetyPolicy::risk(const QString& path, const QString& name, const QString& pathExtension)
{
    return risk(path, name, pathExtension, mountPoints());
}

RiskLevel SafetyPolicy::risk(const QString& path, const QString& name, const QString& pathExtension,
    const QSet<QString>& mounts)
{
    // Checks run from the strictest level down, and the first match wins:
    // "/home/a/Applications/.x" is high for its leading dot and never reaches the caution rule.
    if (blockedReason(path, mounts))
        return RiskLevel::blocked;
    const Places& p = places();
    // The dot-folders of the home hold settings, keys and program data.
    if (path.startsWith(p.homeDotPrefix) || path.startsWith(p.resolvedHomeDotPrefix))
        return RiskLevel::high;
    if (name.startsWith(u'.'))
        return RiskLevel::high;
    if (pathExtension == u"app")
        return RiskLevel::high;
    // Where AppImages are kept.
    if (path.startsWith(p.homeApplicationsPrefix))
        return RiskLevel::caution;
    return RiskLevel::normal;
}

// Tests every prefix of the path, since a link in a parent folder redirects the item as much as a
// link at the end. "/a/b/c" is looked up as "/a", "/a/b" and "/a/b/c".
bool SafetyPolicy::containsSymbolicLink(const QString& path)
{
    const QByteArray bytes = StoragePath::toBytes(StoragePath::standardized(path));
    if (!bytes.startsWith('/'))
        return false;
    qsizetype next = 1;
    while (next < bytes.size()) {
        qsizetype end = bytes.indexOf('/', next);
        if (end < 0)
            end = bytes.size();
        const QByteArray prefix = bytes.first(end);
        struct stat status {};
        // lstat describes the link itself; stat would follow it and never report one. A prefix
        // that cannot be looked up does not count as a link.
        if (::lstat(prefix.constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return true;
        next = end + 1;
    }
    return false;
}

// The record's stored risk is not consulted; everything is worked out again from its path. Stale
// errors mean the item no longer matches the scan, safety violations mean that its location rules
// it out.
std::expected<void, VantrelError> SafetyPolicy::validate(const FileRecord& record)
{
    const std::optional<QString> canonical = canonicalPath(record.path);
    if (!canonical)
        return std::unexpected(VantrelError::staleItem(vanishedMessage()));
    if (const std::optional<QString> reason = blockedReasonForCanonicalPath(*canonical))
        return std::unexpected(VantrelError::safetyViolation(*reason));
    // The block check saw only the text of the path, and a link could lead from an ordinary name
    // into a blocked place.
    if (containsSymbolicLink(*canonical))
        return std::unexpected(VantrelError::safetyViolation(symbolicLinkMessage()));
    struct stat status {};
    if (::lstat(StoragePath::toBytes(*canonical).constData(), &status) != 0)
        return std::unexpected(VantrelError::staleItem(vanishedMessage()));
    // Device and inode together identify the file, so another file put at the same path is
    // noticed. A record without an identity cannot be compared and is refused as changed.
    if (!record.identity || record.identity->device != quint64(status.st_dev)
        || record.identity->inode != quint64(status.st_ino))
        return std::unexpected(VantrelError::staleItem(changedMessage()));
    return {};
}

QString SafetyPolicy::homePath()
{
    return places().home;
}

QString SafetyPolicy::resolvedHomePath()
{
    return places().resolvedHome;
}

QString SafetyPolicy::homeTrashPath()
{
    return places().homeTrash;
}

QString SafetyPolicy::programPath()
{
    return places().program;
}

QSet<QString> SafetyPolicy::mountPoints()
{
    static QMutex mutex;
    static QElapsedTimer age;
    static QSet<QString> points;
    // Guards the timer and the set together. The caller gets its own value, which a later refresh
    // does not alter.
    QMutexLocker locker(&mutex);
    // The timer is invalid until the first read, which forces that read. After it, the set is
    // reused for up to 1000 ms, sparing a pass over many paths from parsing the table for each
    // one.
    if (!age.isValid() || age.elapsed() > std::chrono::milliseconds(mountTableLifetime).count()) {
        points = readMountTable();
        age.start();
    }
    return points;
}

QString SafetyPolicy::blockedRootMessage()
{
    return QStringLiteral("Vantrel never removes a disk, mount point, or home-directory root.");
}

QString SafetyPolicy::systemFolderMessage()
{
    return QStringLiteral("This location is managed by the system and is view-only in Vantrel.");
}

QString SafetyPolicy::protectedContentMessage()
{
    return QStringLiteral("Trash and backup snapshot content are protected from Vantrel deletion.");
}

QString SafetyPolicy::ownProgramMessage()
{
    return QStringLiteral("Vantrel cannot remove itself while it is running.");
}

QString SafetyPolicy::symbolicLinkMessage()
{
    return QStringLiteral("The path contains a symbolic link and must be reviewed in Files.");
}

// Also the answer for a path that is not absolute, in both blockedReason and validate.
QString SafetyPolicy::vanishedMessage()
{
    return QStringLiteral("The item no longer exists or cannot be inspected.");
}

QString SafetyPolicy::changedMessage()
{
    return QStringLiteral("The item changed since the scan. Scan again before deleting it.");
}
