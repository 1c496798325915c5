/*
 * Checks how AppIndex turns folders of desktop entries into a list of applications. Most tests
 * write entry files below a temporary home, then either scan() whole folders, where precedence,
 * ids and sorting come into play, or read() a single file to judge it alone. A fixed Environment
 * supplies locale, desktop names and program folders, so these results don't hang on the session
 * running the tests. The last two tests differ: one sets XDG_DATA_DIRS to check the search roots,
 * the other scans the entries really installed.
 */
#include "LauncherCore/AppIndex/AppIndex.h"

#include "support/ScopedDefaultLocale.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, since opening a file doesn't create them. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The extra text lands in the same group after Exec, so it must be whole key lines, each ending in
// a newline. entry("Viewer") gives Name=Viewer and Exec=viewer %U.
QByteArray entry(const QByteArray& name, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLower() + " %U\n" + extra;
}

// The last list holds the folders in which a bare TryExec name such as "sh" is looked up.
AppIndex::Environment environment(const QString& locale = QStringLiteral("C"),
                                  const QStringList& desktops = { QStringLiteral("GNOME") })
{
    return AppIndex::Environment { locale, desktops, { QStringLiteral("/usr/bin"), QStringLiteral("/bin") } };
}

QStringList names(const QList<InstalledApp>& apps)
{
    QStringList result;
    for (const InstalledApp& app : apps)
        result << app.name;
    return result;
}

// The result points into the given list, so that list must stay alive and unchanged while it is
// used. Null means no application has the id.
const InstalledApp* findApp(const QList<InstalledApp>& apps, const QString& bundleID)
{
    for (const InstalledApp& app : apps) {
        if (app.bundleID == bundleID)
            return &app;
    }
    return nullptr;
}

class AppIndexTest : public ::testing::Test {
protected:
    // Must come before the two paths built from it. Neither folder exists until writeFile() puts
    // something in it.
    TempHome home;
    QString user = home.path() + QStringLiteral("/user/applications");
    QString system = home.path() + QStringLiteral("/system/applications");
};

} // namespace

// The user folder is listed first, so its Editor wins. Its Hidden and NoDisplay entries aren't
// shown themselves, yet they still claim their ids and keep the system's Removed and Muted out of
// the list.
TEST_F(AppIndexTest, EarlierFolderWinsAndHiddenEntriesHideTheirId)
{
    writeFile(system + "/org.example.Editor.desktop", entry("System Editor"));
    writeFile(user + "/org.example.Editor.desktop", entry("My Editor"));
    writeFile(system + "/org.example.Removed.desktop", entry("Removed"));
    writeFile(user + "/org.example.Removed.desktop", entry("Removed", "Hidden=true\n"));
    writeFile(system + "/org.example.Muted.desktop", entry("Muted"));
    writeFile(user + "/org.example.Muted.desktop", entry("Muted", "NoDisplay=true\n"));
    // A file that is no desktop entry at all claims nothing.
    writeFile(system + "/org.example.Kept.desktop", entry("Kept"));
    writeFile(user + "/org.example.Kept.desktop", "garbage without a group\n");

    // A folder that doesn't exist is passed over without ending the scan, as the system folder
    // after it still counts.
    const QList<InstalledApp> apps = AppIndex::scan({ user, home.path() + "/missing", system }, environment());
    EXPECT_EQ(names(apps), (QStringList { "Kept", "My Editor" }));
    ASSERT_NE(findApp(apps, "org.example.Editor"), nullptr);
    EXPECT_EQ(findApp(apps, "org.example.Editor")->url.toLocalFile(), user + "/org.example.Editor.desktop");
    EXPECT_EQ(findApp(apps, "org.example.Kept")->url.toLocalFile(), system + "/org.example.Kept.desktop");
}

// The id is the path below the root with slashes turned into dashes and the suffix dropped:
// kde/deeper/tool.desktop becomes kde-deeper-tool. A leading dot excludes a file, and on a folder
// everything inside it.
TEST_F(AppIndexTest, SubfolderIdsUseDashesAndHiddenFilesAreSkipped)
{
    writeFile(system + "/kde/org.kde.Viewer.desktop", entry("Viewer"));
    writeFile(system + "/kde/deeper/tool.desktop", entry("Tool"));
    writeFile(system + "/.secret/app.desktop", entry("Secret"));
    writeFile(system + "/.dotted.desktop", entry("Dotted"));
    writeFile(system + "/readme.txt", entry("Readme"));
    // The subfolder entry and a top-level entry of the same id are one app: the first seen.
    writeFile(user + "/kde-org.kde.Viewer.desktop", entry("User Viewer"));

    const QList<InstalledApp> apps = AppIndex::scan({ user, system }, environment());
    EXPECT_EQ(names(apps), (QStringList { "Tool", "User Viewer" }));
    EXPECT_NE(findApp(apps, "kde-deeper-tool"), nullptr);
}

TEST_F(AppIndexTest, ShowsOnlyWhatThisDesktopShows)
{
    struct Case {
        const char* name;
        QByteArray extra;
        QStringList desktops;
        bool shown;
    };
    // A file that exists but has no execute permission, to show that existence alone doesn't
    // satisfy TryExec.
    const QString notExecutable = home.path() + "/plain-file";
    writeFile(notExecutable, "data");
    // One common desktop name is enough for OnlyShowIn, so "ubuntu" beside "GNOME" does no harm.
    // With no desktop names at all nothing can match, and an OnlyShowIn entry stays hidden.
    const Case cases[] = {
        { "plain", "", { "GNOME" }, true },
        { "NoDisplay", "NoDisplay=true\n", { "GNOME" }, false },
        { "NoDisplay false", "NoDisplay=false\n", { "GNOME" }, true },
        { "Hidden", "Hidden=true\n", { "GNOME" }, false },
        { "OnlyShowIn match", "OnlyShowIn=KDE;GNOME;\n", { "ubuntu", "GNOME" }, true },
        { "OnlyShowIn mismatch", "OnlyShowIn=KDE;\n", { "GNOME" }, false },
        { "OnlyShowIn without a desktop", "OnlyShowIn=KDE;\n", {}, false },
        { "NotShowIn match", "NotShowIn=GNOME;\n", { "GNOME" }, false },
        { "NotShowIn mismatch", "NotShowIn=KDE;\n", { "GNOME" }, true },
        { "TryExec absolute present", "TryExec=/bin/sh\n", { "GNOME" }, true },
        { "TryExec on PATH", "TryExec=sh\n", { "GNOME" }, true },
        { "TryExec missing", "TryExec=no-such-program-here\n", { "GNOME" }, false },
        { "TryExec absolute missing", "TryExec=/nonexistent/program\n", { "GNOME" }, false },
        { "TryExec not executable", "TryExec=" + notExecutable.toUtf8() + "\n", { "GNOME" }, false },
        { "a link", "", { "GNOME" }, false }, // Type replaced below
        { "DBus without Exec", "", { "GNOME" }, true },
    };
    // Every case overwrites the same file and reads it directly, so no other entry can affect the
    // outcome.
    for (const Case& c : cases) {
        QByteArray contents = entry("App", c.extra);
        if (QByteArray(c.name) == "a link")
            contents.replace("Type=Application", "Type=Link\nURL=https://example.com");
        // The whole text is replaced because entry() always writes an Exec line, and this case
        // needs an entry that D-Bus activation alone can start.
        if (QByteArray(c.name) == "DBus without Exec")
            contents = "[Desktop Entry]\nType=Application\nName=App\nDBusActivatable=true\n";
        const QString path = system + "/case.desktop";
        writeFile(path, contents);
        const std::optional<InstalledApp> app =
            AppIndex::read(path, "case.desktop", environment(QStringLiteral("C"), c.desktops));
        EXPECT_EQ(app.has_value(), c.shown) << c.name;
    }
}

TEST_F(AppIndexTest, BrokenFilesAreSkipped)
{
    // Each text has one defect. In the last, a repeated group spoils the file as a whole: neither
    // A nor B may appear.
    const QByteArray broken[] = {
        "",
        "[Desktop Entry\nType=Application\nName=A\nExec=a\n",
        "[Other Group]\nType=Application\nName=A\nExec=a\n",
        "[Desktop Entry]\nType=Application\nExec=a\n",                // no name
        "[Desktop Entry]\nType=Application\nName=A\n",                // nothing to start
        "[Desktop Entry]\nName=A\nExec=a\n",                          // no type
        QByteArray("[Desktop Entry]\nType=Application\nName=\xff\xfe\nExec=a\n"), // not UTF-8
        "[Desktop Entry]\nType=Application\nName=A\nExec=a\n[Desktop Entry]\nName=B\n",
    };
    int index = 0;
    for (const QByteArray& contents : broken)
        writeFile(system + QStringLiteral("/broken%1.desktop").arg(index++), contents);
    // A sound entry beside the broken ones shows that they are skipped one by one and don't stop
    // the scan.
    writeFile(system + "/good.desktop", entry("Good"));
    EXPECT_EQ(names(AppIndex::scan({ system }, environment())), QStringList { "Good" });
}

// Each key finds its own translation. For de_CH the name comes from Name[de_CH], while the generic
// name and keywords, which have no such variant, fall back to [de]. The encoding part of a locale
// plays no role, but the modifier does: sr_RS@latin reaches Name[sr@latin], plain sr_RS gets the
// untranslated name.
TEST_F(AppIndexTest, ReadsLocalizedFieldsAndWhatStartingNeeds)
{
    writeFile(system + "/org.example.Files.desktop",
              "# a comment\n"
              "[Desktop Entry]\n"
              "Type = Application\n"
              "Name=Files\n"
              "Name[de]=Dateien\n"
              "Name[de_CH]=Dateie\n"
              "Name[sr@latin]=Datoteke\n"
              "GenericName=File Manager\n"
              "GenericName[de]=Dateiverwaltung\n"
              "Keywords=folder;manager;explore\\;browse;disk\\sspace;\n"
              "Keywords[de]=Ordner;Verwaltung;\n"
              "Icon=org.example.Files\n"
              "Exec=files --new-window %U\n"
              "Terminal=true\n"
              "DBusActivatable=true\n"
              "Path=/srv/work\n"
              "\n"
              "[Desktop Action new-window]\n"
              "Name=New Window\n"
              "Exec=files --other\n");
    struct Case {
        QString locale;
        QString name;
        QString genericName;
        QStringList keywords;
    };
    // An escaped semicolon belongs to the keyword and \s stands for a space, so the line yields
    // four keywords. The closing semicolon adds no empty fifth.
    const QStringList englishKeywords { "folder", "manager", "explore;browse", "disk space" };
    const Case cases[] = {
        { "C", "Files", "File Manager", englishKeywords },
        { "en_US.UTF-8", "Files", "File Manager", englishKeywords },
        { "de_DE.UTF-8", "Dateien", "Dateiverwaltung", { "Ordner", "Verwaltung" } },
        { "de_CH.UTF-8", "Dateie", "Dateiverwaltung", { "Ordner", "Verwaltung" } },
        { "de", "Dateien", "Dateiverwaltung", { "Ordner", "Verwaltung" } },
        { "sr_RS.UTF-8@latin", "Datoteke", "File Manager", englishKeywords },
        { "sr_RS", "Files", "File Manager", englishKeywords },
    };
    for (const Case& c : cases) {
        const QList<InstalledApp> apps = AppIndex::scan({ system }, environment(c.locale));
        // Stops here when the list is empty, because first() needs an element.
        ASSERT_EQ(apps.size(), 1);
        const InstalledApp& app = apps.first();
        EXPECT_EQ(app.name, c.name) << c.locale.toStdString();
        EXPECT_EQ(app.genericName, c.genericName) << c.locale.toStdString();
        EXPECT_EQ(app.keywords, c.keywords) << c.locale.toStdString();
        EXPECT_EQ(app.bundleID, QStringLiteral("org.example.Files"));
        EXPECT_EQ(app.icon, QStringLiteral("org.example.Files"));
        EXPECT_EQ(app.exec, QStringLiteral("files --new-window %U")); // the action group's Exec is not read
        EXPECT_TRUE(app.terminal);
        EXPECT_TRUE(app.dbusActivatable);
        EXPECT_EQ(app.workingDirectory, QStringLiteral("/srv/work"));
        // id() is the full path of the entry file, unlike bundleID, which is the same for files of
        // that name in different folders.
        EXPECT_EQ(app.id(), system + "/org.example.Files.desktop");
    }
}

// Digits compare as characters, so "app 10" comes before "App 9" because 1 sorts before 9. É sorts
// with E, between "cherry" and "Same", not after all plain letters.
TEST_F(AppIndexTest, SortsByNameIgnoringCaseAndKeepsScanOrderOfTies)
{
    writeFile(system + "/1.desktop", entry("cherry"));
    writeFile(system + "/2.desktop", entry("Banana"));
    writeFile(system + "/3.desktop", entry("apple"));
    // Two entries with equal names; only their ids, 4 and 5, tell them apart in the result.
    writeFile(system + "/4.desktop", entry("Same", "Comment=first\n"));
    writeFile(system + "/5.desktop", entry("Same", "Comment=second\n"));
    writeFile(system + "/6.desktop", entry("Émile"));
    writeFile(system + "/7.desktop", entry("App 9"));
    writeFile(system + "/8.desktop", entry("app 10"));
    // The order must come out the same whichever default locale is in force.
    for (const QLocale& locale : orderingLocales()) {
        const ScopedDefaultLocale scoped(locale);
        const QList<InstalledApp> apps = AppIndex::scan({ system }, environment());
        EXPECT_EQ(names(apps), (QStringList { "app 10", "App 9", "apple", "Banana", "cherry", "Émile", "Same", "Same" }))
            << locale.name().toStdString();
        ASSERT_EQ(apps.size(), 8);
        EXPECT_EQ(apps[6].bundleID, QStringLiteral("4"));
        EXPECT_EQ(apps[7].bundleID, QStringLiteral("5"));
    }
}

TEST_F(AppIndexTest, SearchRootsFollowTheXdgVariables)
{
    // The variable belongs to the whole process, so it is put back at the end. The checks in
    // between are EXPECT, which lets a failing test still reach that line.
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    // Four cases in one value: a plain folder, a relative one that is ignored, an empty one
    // between two colons that is dropped, and one whose trailing slash must not be doubled.
    qputenv("XDG_DATA_DIRS", "/opt/one/share:relative/ignored::/opt/two/share/");
    QStringList roots = AppIndex::searchRoots();
    // Only the first three are compared, since further roots may follow. The user's data folder
    // leads, so its entries win in a scan.
    EXPECT_EQ(roots.mid(0, 3), (QStringList { home.dataHome() + "/applications", "/opt/one/share/applications",
                                              "/opt/two/share/applications" }));
    // The Flatpak export folder of the user is searched once it exists.
    QDir().mkpath(home.dataHome() + "/flatpak/exports/share/applications");
    roots = AppIndex::searchRoots();
    EXPECT_TRUE(roots.contains(home.dataHome() + "/flatpak/exports/share/applications"));

    qputenv("XDG_DATA_DIRS", "");
    roots = AppIndex::searchRoots();
    // An empty variable means the two standard folders. They start at index 1, right behind the
    // user's own folder, even though the Flatpak folder now exists as well.
    EXPECT_EQ(roots.mid(1, 2), (QStringList { "/usr/local/share/applications", "/usr/share/applications" }));
    qputenv("XDG_DATA_DIRS", savedDirs);
}

// Runs on whatever is installed. Without a system folder the loop has no entries, and only the
// general checks remain.
TEST_F(AppIndexTest, FindsTheEntriesOfThisMachine)
{
    const QList<InstalledApp> apps = AppIndex::scan(AppIndex::searchRoots());
    const AppIndex::Environment current = AppIndex::Environment::current();
    // Every visible entry of the system folder is listed unless a user entry of the same id claims it.
    const QDir systemFolder(QStringLiteral("/usr/share/applications"));
    int expected = 0;
    for (const QFileInfo& file : systemFolder.entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files)) {
        const std::optional<InstalledApp> app = AppIndex::read(file.filePath(), file.fileName(), current);
        // completeBaseName() drops just the last suffix, so org.example.Files.desktop gives
        // org.example.Files, the form bundleID has. The shorter baseName() would give only "org".
        const InstalledApp* listed = findApp(apps, file.completeBaseName());
        // An entry that read() turns down is not expected in the list, but nothing is asserted
        // about its id either.
        if (app) {
            ++expected;
            ASSERT_NE(listed, nullptr) << file.fileName().toStdString();
            EXPECT_FALSE(listed->name.isEmpty());
        }
    }
    // Not an exact match, because subfolders and the other search roots can add more applications.
    EXPECT_GE(apps.size(), expected);
    for (const InstalledApp& app : apps)
        EXPECT_TRUE(QFileInfo(app.id()).isFile()) << app.id().toStdString();
    // Checked only where both the entry and the program are present, so that machines without them
    // don't fail.
    if (QFileInfo::exists(QStringLiteral("/usr/share/applications/vim.desktop"))
        && !QStandardPaths::findExecutable(QStringLiteral("vim")).isEmpty()) {
        EXPECT_NE(findApp(apps, QStringLiteral("vim")), nullptr);
    }
}
