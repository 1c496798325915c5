/*
 * Builds the list of startable applications from desktop files on disk. scan sends one Walk
 * through the roots in order; the walk parses each candidate file, claims its desktop-file id and
 * hands the entry to fromEntry, which decides whether this desktop shows it and fills in the
 * InstalledApp. The order of the roots matters, because a claimed id shuts out later files of the
 * same id even when the claiming entry is itself not shown. read takes a single file through the
 * same fromEntry, without claiming anything.
 */
#include "LauncherCore/AppIndex/AppIndex.h"

#include "VantrelCore/Text/NameOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Desktop files are a few kilobytes; anything this large is not one.
constexpr qint64 maximumEntryBytes = 1 << 20;
// Subfolders of an applications folder are rare and shallow; the limit guards against link loops.
constexpr int maximumFolderDepth = 6;

// Unset and empty variables both come back empty, so callers need only one test.
QString environmentValue(const char* name)
{
    return qEnvironmentVariable(name);
}

QStringList splitPathList(const QString& list)
{
    QStringList parts;
    for (const QString& part : list.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(part)) // relative entries are invalid and ignored
            parts.append(part);
    }
    return parts;
}

// Keeps the first position of a repeated folder. Cleaning makes "/usr/share//applications" and
// "/usr/share/applications/" equal, but links are not resolved here; Walk does that.
void appendRoot(QStringList& roots, const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (!roots.contains(clean))
        roots.append(clean);
}

// False when either list is empty: an absent NotShowIn hides nothing, while OnlyShowIn hides its
// entry when no current desktop is known.
bool matchesAnyDesktop(const QStringList& listed, const QStringList& current)
{
    for (const QString& desktop : listed) {
        for (const QString& mine : current) {
            if (desktop.compare(mine, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// A program with a slash must be an absolute path to an executable file; "bin/tool" is refused. A
// bare name is looked up in the given folders, but findExecutable searches the process's own PATH
// when that list is empty.
bool tryExecFound(const QString& program, const QStringList& executablePaths)
{
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program, executablePaths).isEmpty();
}

// The state of one scan, shared by all its roots. It refers to the environment without copying it,
// so the environment must outlive the walk.
struct Walk {
    const AppIndex::Environment& environment;
    QSet<QString> seenIDs;
    QSet<QString> visitedFolders;
    QList<InstalledApp> apps;

    void collect(const QString& folder, const QString& idPrefix, int depth)
    {
        // Empty for a folder that does not exist, which is how missing roots are skipped. With
        // links resolved, a folder reachable by two paths is read once, under the id prefix of the
        // first.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || visitedFolders.contains(canonical))
            return;
        visitedFolders.insert(canonical);
        const QDir dir(folder);
        // Sorting by name makes the outcome repeatable when one root holds both "foo/bar.desktop"
        // and "foo-bar.desktop": they share an id, and the first one met wins.
        const QFileInfoList children = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& child : children) {
            const QString name = child.fileName();
            if (name.startsWith(u'.'))
                continue;
            if (child.isDir()) {
                // The path below the root becomes part of the id: "a/b/app.desktop" gives
                // "a-b-app.desktop". Roots have depth 0, so folders down to depth 6 are read.
                if (depth < maximumFolderDepth)
                    collect(child.filePath(), idPrefix + name + u'-', depth + 1);
                continue;
            }
            if (!name.endsWith(QStringLiteral(".desktop")))
                continue;
            const QString desktopFileID = idPrefix + name;
            // Checked before opening, so shadowed files cost no read.
            if (seenIDs.contains(desktopFileID))
                continue;
            const QString path = child.filePath();
            QFile file(path);
            // Skipped before the id is claimed, so a later root may still supply the entry.
            if (child.size() > maximumEntryBytes || !file.open(QIODevice::ReadOnly))
                continue;
            const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.readAll());
            // A broken file claims nothing, so a valid entry of the same id further down still shows.
            if (!entry || !entry->contains(QStringLiteral("Type")))
                continue;
            // Claimed before fromEntry has its say. A user's copy with Hidden=true thus yields no
            // app and also keeps the system-wide entry of that id from showing.
            seenIDs.insert(desktopFileID);
            if (std::optional<InstalledApp> app = AppIndex::fromEntry(path, *entry, desktopFileID, environment))
                apps.append(std::move(*app));
        }
    }
};

} // namespace

AppIndex::Environment AppIndex::Environment::current()
{
    Environment environment;
    // The first non-empty variable wins, in this order. If none is set the locale stays empty and
    // lookups use the untranslated keys.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QString value = environmentValue(name);
        if (!value.isEmpty()) {
            environment.locale = value;
            break;
        }
    }
    environment.currentDesktops = environmentValue("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    environment.executablePaths = environmentValue("PATH").split(u':', Qt::SkipEmptyParts);
    return environment;
}

QStringList AppIndex::searchRoots()
{
    QString dataHome = environmentValue("XDG_DATA_HOME");
    // An empty string is not an absolute path either, so this covers both an unset and a relative
    // value.
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QStringList dataDirs = splitPathList(environmentValue("XDG_DATA_DIRS"));
    // A value holding only relative entries counts as unset, since splitPathList has dropped them
    // all.
    if (dataDirs.isEmpty())
        dataDirs = { QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share") };

    QStringList roots;
    // The user's own folder comes first so that its entries override the system's.
    appendRoot(roots, dataHome + QStringLiteral("/applications"));
    for (const QString& dir : dataDirs)
        appendRoot(roots, dir + QStringLiteral("/applications"));
    // Sessions that were not started through a login manager may lack these in XDG_DATA_DIRS.
    const QStringList exportFolders {
        dataHome + QStringLiteral("/flatpak/exports/share/applications"),
        QStringLiteral("/var/lib/flatpak/exports/share/applications"),
        QStringLiteral("/var/lib/snapd/desktop/applications"),
    };
    for (const QString& folder : exportFolders) {
        if (QFileInfo(folder).isDir())
            appendRoot(roots, folder);
    }
    return roots;
}

QList<InstalledApp> AppIndex::scan(const QStringList& roots)
{
    return scan(roots, Environment::current());
}

QList<InstalledApp> AppIndex::scan(const QStringList& roots, const Environment& environment)
{
    // One walk serves all roots; a new one per root would forget the claimed ids and list
    // duplicates.
    Walk walk { environment, {}, {}, {} };
    for (const QString& root : roots)
        walk.collect(root, QString(), 0);

    const NameOrder byName(NameOrder::Digits::asText);
    // Stable, so apps of equal name keep the order in which the roots supplied them.
    std::stable_sort(walk.apps.begin(), walk.apps.end(),
                     [&](const InstalledApp& a, const InstalledApp& b) { return byName(a.name, b.name); });
    return walk.apps;
}

std::optional<InstalledApp> AppIndex::read(const QString& path, const QString& desktopFileID,
                                           const Environment& environment)
{
    QFile file(path);
    // A missing file has size 0 and passes the first test; it is then open() that fails.
    if (QFileInfo(path).size() > maximumEntryBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.readAll());
    if (!entry)
        return std::nullopt;
    return fromEntry(path, *entry, desktopFileID, environment);
}

std::optional<InstalledApp> AppIndex::fromEntry(const QString& path, const DesktopEntry& entry,
                                                const QString& desktopFileID, const Environment& environment)
{
    // string() gives no value for a missing key, which compares unequal, so an entry without a
    // Type is refused too.
    if (entry.string(QStringLiteral("Type")) != u"Application")
        return std::nullopt;
    if (entry.boolean(QStringLiteral("Hidden")) || entry.boolean(QStringLiteral("NoDisplay")))
        return std::nullopt;
    const QStringList onlyShowIn = entry.stringList(QStringLiteral("OnlyShowIn"));
    if (!onlyShowIn.isEmpty() && !matchesAnyDesktop(onlyShowIn, environment.currentDesktops))
        return std::nullopt;
    if (matchesAnyDesktop(entry.stringList(QStringLiteral("NotShowIn")), environment.currentDesktops))
        return std::nullopt;
    const std::optional<QString> name = entry.localeString(QStringLiteral("Name"), environment.locale);
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    const QString exec = entry.string(QStringLiteral("Exec")).value_or(QString());
    const bool dbusActivatable = entry.boolean(QStringLiteral("DBusActivatable"));
    // An entry activated over D-Bus may leave out Exec; app.exec is then empty and callers must
    // look at dbusActivatable.
    if (exec.trimmed().isEmpty() && !dbusActivatable)
        return std::nullopt; // nothing to start
    // An empty TryExec is treated like an absent one.
    if (const std::optional<QString> tryExec = entry.string(QStringLiteral("TryExec"));
        tryExec && !tryExec->isEmpty() && !tryExecFound(*tryExec, environment.executablePaths))
        return std::nullopt;

    InstalledApp app;
    app.name = *name;
    app.url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // Cuts eight characters without looking at them, so the id must end in ".desktop":
    // "editor.desktop" becomes "editor".
    app.bundleID = desktopFileID.chopped(QStringLiteral(".desktop").size());
    app.genericName = entry.localeString(QStringLiteral("GenericName"), environment.locale).value_or(QString());
    app.keywords = entry.localeStringList(QStringLiteral("Keywords"), environment.locale);
    app.icon = entry.localeString(QStringLiteral("Icon"), environment.locale).value_or(QString());
    app.exec = exec;
    app.terminal = entry.boolean(QStringLiteral("Terminal"));
    app.dbusActivatable = dbusActivatable;
    app.workingDirectory = entry.string(QStringLiteral("Path")).value_or(QString());
    return app;
}

// has_value() is hashed as well, so that a missing bundleID and an empty one differ. Equal apps
// must hash alike, so add only fields that equality compares.
size_t qHash(const InstalledApp& app, size_t seed)
{
    return qHashMulti(seed, app.name, app.url, app.bundleID.has_value(), app.bundleID.value_or(QString()),
                      app.exec);
}
