/*
 * Lists installed applications together with the entries in the home folder that bear their
 * identifier. Desktop entries are read folder by folder with one shared set of seen ids, so the
 * first folder that holds an id decides about it; AppImages follow, and the whole list is then
 * sorted by display name. Each record gets its residues by looking in fixed locations for an exact
 * name match and measuring the disk space used there. pruning() takes a finished list and removes
 * what has been deleted since.
 */
#include "VantrelCore/Storage/ApplicationInspector.h"

#include "VantrelCore/Storage/StoragePath.h"
#include "VantrelCore/Text/NameOrder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <array>

#include <fts.h>
#include <sys/stat.h>

namespace {

// The leftover places in the home folder, in the order they are listed.
constexpr std::array residueLocations = { u".var/app", u".cache", u".config", u".local/share", u".local/state" };

// A name stays empty when its key is absent, and the listing then falls back from the localized
// name to the plain one and finally to the identifier.
struct DesktopEntry {
    QString name;
    QString localizedName;
    QString type;
    bool hidden = false;
    bool noDisplay = false;
};

// The keys of the "[Desktop Entry]" group that a listing needs.
std::optional<DesktopEntry> readDesktopEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // For the locale "de_DE" the keys are Name[de_DE] and Name[de]. They are collected separately,
    // so the full one wins whichever comes first in the file.
    const QLocale locale;
    const QString language = locale.name().section(u'_', 0, 0);
    const QString fullName = QStringLiteral("Name[%1]").arg(locale.name());
    const QString languageName = QStringLiteral("Name[%1]").arg(language);
    DesktopEntry entry;
    QString bestLocalized;
    bool inGroup = false;
    bool sawGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Any other header turns reading off, so a Name inside an action group cannot replace
            // the application's own name.
            inGroup = line == u"[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without "=" (-1) and lines with an empty key (0).
        if (equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed();
        // Only the first "=" separates: "Name=A=B" gives the value "A=B".
        const QString value = line.sliced(equals + 1).trimmed();
        if (key == u"Name")
            entry.name = value;
        else if (key == fullName)
            entry.localizedName = value;
        else if (key == languageName)
            bestLocalized = value;
        else if (key == u"Type")
            entry.type = value;
        else if (key == u"Hidden")
            entry.hidden = value == u"true";
        else if (key == u"NoDisplay")
            entry.noDisplay = value == u"true";
    }
    // A file without the group counts as unreadable, just like one that cannot be opened.
    if (!sawGroup)
        return std::nullopt;
    if (entry.localizedName.isEmpty())
        entry.localizedName = bestLocalized;
    return entry;
}

// Deleting a folder covers everything below it, so each deleted path is compared as a possible
// parent and not only for equality.
bool isDeleted(const QString& path, const QSet<QString>& deletedPaths)
{
    return std::any_of(deletedPaths.cbegin(), deletedPaths.cend(),
        [&](const QString& deleted) { return StoragePath::isSameOrBelow(path, deleted); });
}

} // namespace

QString toString(ResidueConfidence confidence)
{
    return confidence == ResidueConfidence::high ? QStringLiteral("high") : QStringLiteral("uncertain");
}

// Counts the residues only; the application's own file is not part of the sum.
qint64 ApplicationRecord::estimatedBytes() const
{
    qint64 total = 0;
    for (const ResidueCandidate& residue : residues)
        total += residue.allocatedBytes;
    return total;
}

QString ApplicationInspector::evidence(const QString& identifier)
{
    return QStringLiteral("Exact bundle identifier match: ") + identifier;
}

// The identifier becomes the last component of a path. An empty one would name the location folder
// itself, ".." its parent, a slash would reach into other folders, and a null would cut the path
// short in C calls. The leading-dot rule also turns away names such as ".config".
bool ApplicationInspector::isSafeIdentifier(const QString& identifier)
{
    return !identifier.isEmpty() && !identifier.contains(u'/') && !identifier.contains(QChar(0))
        && !identifier.startsWith(u'.');
}

QStringList ApplicationInspector::applicationFolders()
{
    QStringList folders;
    const auto add = [&folders](const QString& folder) {
        const QString standardized = StoragePath::standardized(folder);
        // Folders are compared in standardized form, so an export folder that the session already
        // lists is not scanned twice. The order is kept because it decides which entry wins for an
        // id.
        if (!standardized.isEmpty() && !folders.contains(standardized))
            folders.append(standardized);
    };
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        add(folder);
    // Flatpak and Snap export their entries here, also when the session did not add them.
    add(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/flatpak/exports/share/applications"));
    add(QStringLiteral("/var/lib/flatpak/exports/share/applications"));
    add(QStringLiteral("/var/lib/snapd/desktop/applications"));
    return folders;
}

// The folder must come without a trailing slash, because size() + 1 skips exactly one separator.
// Ids found here are added to seenIds for the folders that follow.
QList<ApplicationRecord> ApplicationInspector::applications(const QString& folder, QSet<QString>& seenIds)
{
    QList<ApplicationRecord> result;
    QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    // The iterator promises no order. Sorting makes the winner repeatable when "a-b.desktop" and
    // "a/b.desktop" both give the id "a-b.desktop"; the first one sorts earlier.
    paths.sort();
    for (const QString& path : paths) {
        // The desktop-file id: the path below the folder with "/" turned into "-".
        const QString relative = path.sliced(folder.size() + 1);
        QString id = relative;
        id.replace(u'/', u'-');
        if (seenIds.contains(id))
            continue;
        // Recorded before the entry is judged, so a hidden entry in an earlier folder also masks a
        // visible one with the same id in a later folder. A user can hide a system entry this way.
        seenIds.insert(id);
        const std::optional<DesktopEntry> entry = readDesktopEntry(path);
        if (!entry || entry->type != u"Application" || entry->hidden || entry->noDisplay)
            continue;
        const QString identifier = id.chopped(8); // ".desktop"
        ApplicationRecord record;
        record.id = QUuid::createUuid();
        record.path = path;
        record.displayName = !entry->localizedName.isEmpty() ? entry->localizedName
            : !entry->name.isEmpty()                        ? entry->name
                                                             : identifier;
        record.bundleIdentifier = identifier;
        record.residues = residueCandidates(identifier);
        result.append(record);
    }
    return result;
}

// Looks at the folder itself and not below it; a missing folder gives an empty list. Only the last
// suffix is cut off, so "Tool-1.2.AppImage" gets the name and identifier "Tool-1.2".
QList<ApplicationRecord> ApplicationInspector::appImages(const QString& folder)
{
    QList<ApplicationRecord> result;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().compare(u"appimage", Qt::CaseInsensitive) != 0)
            continue;
        ApplicationRecord record;
        record.id = QUuid::createUuid();
        record.path = entry.filePath();
        record.displayName = entry.completeBaseName();
        record.bundleIdentifier = entry.completeBaseName();
        record.residues = residueCandidates(record.bundleIdentifier);
        result.append(record);
    }
    return result;
}

QList<ApplicationRecord> ApplicationInspector::installedApplications() const
{
    QList<ApplicationRecord> all;
    QSet<QString> seenIds;
    for (const QString& folder : applicationFolders())
        all += applications(folder, seenIds);
    all += appImages(QDir::homePath() + QStringLiteral("/Applications"));
    const NameOrder byName;
    // The stable sort keeps applications with equal names in the order they were found, AppImages
    // after desktop entries.
    std::stable_sort(all.begin(), all.end(), [&](const ApplicationRecord& a, const ApplicationRecord& b) {
        return byName(a.displayName, b.displayName);
    });
    return all;
}

QList<ResidueCandidate> ApplicationInspector::residueCandidates(const std::optional<QString>& identifier)
{
    QList<ResidueCandidate> result;
    if (!identifier || !isSafeIdentifier(*identifier))
        return result;
    const QString home = QDir::homePath();
    for (const QStringView location : residueLocations) {
        // The id has no "/", so the candidate lies directly in its location folder.
        const QString path = home + u'/' + location.toString() + u'/' + *identifier;
        struct stat status {};
        // lstat() examines a link itself, so a link whose target is gone is still listed.
        if (::lstat(StoragePath::toBytes(path).constData(), &status) != 0)
            continue;
        // A link counts with its own blocks, not those of its target, and gets the lower
        // confidence because the data it leads to lies elsewhere.
        const bool isLink = S_ISLNK(status.st_mode);
        result.append({ QUuid::createUuid(), path, isLink ? qint64(status.st_blocks) * 512 : allocatedSize(path),
            isLink ? ResidueConfidence::uncertain : ResidueConfidence::high, evidence(*identifier) });
    }
    return result;
}

qint64 ApplicationInspector::allocatedSize(const QString& path)
{
    // fts_open() takes non-const strings, so the path needs a modifiable buffer that stays alive
    // during the walk.
    QByteArray bytes = StoragePath::toBytes(path);
    char* const roots[] = { bytes.data(), nullptr };
    // Links are not followed and other file systems are not entered. FTS_NOCHDIR leaves the
    // working directory of the process alone.
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!walk)
        return 0;
    qint64 total = 0;
    while (const FTSENT* entry = ::fts_read(walk)) {
        // FTS_DP is the second visit to a directory, after its contents, and would count it twice.
        // Entries that fail add nothing, so an unreadable part lowers the total instead of ending
        // the walk.
        if (entry->fts_info == FTS_DP || entry->fts_info == FTS_DNR || entry->fts_info == FTS_NS
            || entry->fts_info == FTS_ERR || !entry->fts_statp)
            continue;
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
        // 4096 bytes. A sparse file thus counts with what it occupies, not with its length.
        total += qint64(entry->fts_statp->st_blocks) * 512;
    }
    ::fts_close(walk);
    return total;
}

// An application whose own path was deleted goes together with its residues, even those still on
// disk. The others keep their order and their remaining residues.
QList<ApplicationRecord> ApplicationInspector::pruning(const QList<ApplicationRecord>& applications,
    const QSet<QString>& deletedPaths)
{
    QList<ApplicationRecord> result;
    for (const ApplicationRecord& application : applications) {
        if (isDeleted(application.path, deletedPaths))
            continue;
        // The change is made on a copy, so the caller's list stays as it was.
        ApplicationRecord kept = application;
        kept.residues.removeIf([&](const ResidueCandidate& residue) { return isDeleted(residue.path, deletedPaths); });
        result.append(std::move(kept));
    }
    return result;
}
