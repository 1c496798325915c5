/*
 * Checks how applications are listed from desktop entries and AppImages, how leftovers in the home
 * folder are matched to them by identifier, and how a listing is trimmed after deletions. The
 * fixture tests write files into a temporary home, with XDG_DATA_DIRS pointing into it, and read
 * them back through ApplicationInspector. The pruning test works on records built in memory, whose
 * paths need not exist.
 */
#include "VantrelCore/Storage/ApplicationInspector.h"

#include "support/ScopedDefaultLocale.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Creates the parent folders as needed. A failed ASSERT returns from this helper and does not stop
// the calling test.
void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Keeps the order of the list, so comparing the names also checks the sorting.
QStringList names(const QList<ApplicationRecord>& applications)
{
    QStringList result;
    for (const ApplicationRecord& a : applications)
        result.append(a.displayName);
    return result;
}

// Only the temporary home's entries are listed.
class ApplicationInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is replaced, for TearDown to put back. An unset variable is saved as
        // empty, which the XDG rules treat the same way.
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home.path() + "/system"));
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", m_savedDirs); }

    TempHome home;
    QString userApps() const { return home.dataHome() + "/applications"; }

private:
    QByteArray m_savedDirs;
};

} // namespace

TEST_F(ApplicationInspectorTest, ListsDesktopEntriesAndAppImagesWithTheirLeftovers)
{
    // The plain Name is expected in each locale tried below, not the German one.
    write(userApps() + "/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=editor\nName[de]=Bearbeiter\n");
    write(userApps() + "/vendor/tool.desktop", "[Desktop Entry]\nType=Application\nName=App 10\n");
    write(userApps() + "/app2.desktop", "[Desktop Entry]\nType=Application\nName=App 2\n");
    // Neither this entry, because of NoDisplay, nor the next, because of its type, may appear in
    // the list.
    write(userApps() + "/hidden.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nNoDisplay=true\n");
    write(userApps() + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\n");
    // Has the same id as the user's entry. The user's copy wins, so "System copy" must not show
    // up.
    write(home.path() + "/system/applications/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=System copy\n");
    write(home.path() + "/system/applications/zeta.desktop", "[Desktop Entry]\nType=Application\nName=Zeta\n");
    write(home.path() + "/Applications/Portable.AppImage", "x");
    write(home.path() + "/.config/org.example.Editor/settings.ini", QByteArray(5000, 's'));
    write(home.path() + "/.cache/org.example.Editor/blob", QByteArray(9000, 'c'));
    write(home.path() + "/.var/app/org.example.Editor/data", "d");
    write(home.path() + "/.local/state/Portable", "s");

    // The order must not depend on the default locale: numbers compare by value, so "App 2"
    // precedes "App 10", and case is ignored, so "editor" comes before "Portable".
    for (const QLocale& locale : orderingLocales()) {
        const ScopedDefaultLocale scoped(locale);
        EXPECT_EQ(names(ApplicationInspector().installedApplications()),
                  QStringList({ "App 2", "App 10", "editor", "Portable", "Zeta" }))
            << locale.name().toStdString();
    }
    const QList<ApplicationRecord> apps = ApplicationInspector().installedApplications();
    // The indexes from here on rely on the order checked above: 0 is App 2, 1 is App 10, 2 is
    // editor, 3 is Portable.
    const ApplicationRecord editor = apps[2];
    EXPECT_EQ(editor.bundleIdentifier, "org.example.Editor");
    EXPECT_EQ(editor.path, userApps() + "/org.example.Editor.desktop");
    ASSERT_EQ(editor.residues.size(), 3);
    // The order of the leftovers is part of the expectation and follows neither name nor size.
    EXPECT_EQ(editor.residues[0].path, home.path() + "/.var/app/org.example.Editor");
    EXPECT_EQ(editor.residues[1].path, home.path() + "/.cache/org.example.Editor");
    EXPECT_EQ(editor.residues[2].path, home.path() + "/.config/org.example.Editor");
    EXPECT_EQ(editor.residues[1].evidence, "Exact bundle identifier match: org.example.Editor");
    EXPECT_TRUE(editor.residues[1].selectedByDefault());
    // Space is counted as allocated on disk, so the 9000 bytes of content are a lower limit and
    // not the exact figure.
    EXPECT_GE(editor.residues[1].allocatedBytes, 9000);
    EXPECT_EQ(editor.estimatedBytes(), editor.residues[0].allocatedBytes + editor.residues[1].allocatedBytes
            + editor.residues[2].allocatedBytes);
    // A subfolder becomes part of the id, joined by a dash: vendor/tool.desktop gives vendor-tool.
    EXPECT_EQ(apps[1].bundleIdentifier, "vendor-tool");
    EXPECT_EQ(apps[3].residues.size(), 1);
    // App 2 has a desktop file but no leftovers, so the estimate covers the leftovers alone.
    EXPECT_EQ(apps[0].estimatedBytes(), 0);
}

TEST_F(ApplicationInspectorTest, UnsafeIdsAndLinkedLeftoversAreNotSelected)
{
    write(home.path() + "/.config/x", "outside");
    // Bait for the last id below: under .cache, x/../secret would be cleaned to the path of this
    // file.
    write(home.path() + "/.cache/secret", "s");
    // In a C path the NUL would end the name early and make it "a".
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // Used as a folder name, ids such as these could lead to a parent or to a nested path instead
    // of one entry of their own.
    for (const QString& id : { QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"), QStringLiteral(".hidden"),
             QString(), QStringLiteral("../x"), withNul, QStringLiteral("x/../secret") })
        EXPECT_TRUE(ApplicationInspector::residueCandidates(id).isEmpty()) << id.toStdString();
    EXPECT_TRUE(ApplicationInspector::residueCandidates(std::nullopt).isEmpty());

    QDir().mkpath(home.path() + "/.local/share");
    // The name matches the id exactly, so it is the link that lowers the confidence. The candidate
    // is still reported, but the user has to select it.
    ASSERT_EQ(::symlink(QFile::encodeName(home.path() + "/.cache/secret").constData(),
                  QFile::encodeName(home.path() + "/.local/share/linked.app").constData()), 0);
    const QList<ResidueCandidate> linked = ApplicationInspector::residueCandidates(QStringLiteral("linked.app"));
    ASSERT_EQ(linked.size(), 1);
    EXPECT_EQ(linked[0].confidence, ResidueConfidence::uncertain);
    EXPECT_FALSE(linked[0].selectedByDefault());
}

TEST(ApplicationPruningTest, RemovesDeletedApplicationsAndLeftovers)
{
    const auto residue = [](const QString& path) { return ResidueCandidate { QUuid::createUuid(), path, 10, ResidueConfidence::high, "e" }; };
    const ApplicationRecord editor { QUuid::createUuid(), "/home/ann/.local/share/applications/editor.desktop", "Editor",
        "editor", std::nullopt, { residue("/home/ann/.cache/editor"), residue("/home/ann/.config/editor") } };
    const ApplicationRecord viewer { QUuid::createUuid(), "/home/ann/Applications/Viewer.AppImage", "Viewer", "Viewer",
        std::nullopt, { residue("/home/ann/.cache/Viewer") } };
    const QList<ApplicationRecord> apps = { editor, viewer };

    // Deleting the application's own file drops its record together with the leftovers listed in
    // it.
    EXPECT_EQ(ApplicationInspector::pruning(apps, { editor.path }), QList<ApplicationRecord>({ viewer }));
    // Deleting a leftover keeps the application and its id, and removes just that entry.
    const QList<ApplicationRecord> withoutConfig = ApplicationInspector::pruning(apps, { "/home/ann/.config/editor" });
    ASSERT_EQ(withoutConfig.size(), 2);
    EXPECT_EQ(withoutConfig[0].id, editor.id);
    EXPECT_EQ(withoutConfig[0].residues, QList<ResidueCandidate>({ editor.residues[0] }));
    // A deleted folder covers everything beneath it: editor keeps its .config entry, while Viewer
    // loses the only one it had.
    const QList<ApplicationRecord> withoutCaches = ApplicationInspector::pruning(apps, { "/home/ann/.cache" });
    EXPECT_EQ(withoutCaches[0].residues.size(), 1);
    EXPECT_TRUE(withoutCaches[1].residues.isEmpty());
    // Paths match by whole components: "Viewer" is no parent of "Viewer.AppImage", nor "edit" of
    // "editor", so nothing changes.
    EXPECT_EQ(ApplicationInspector::pruning(apps, { "/home/ann/Applications/Viewer", "/home/ann/.cache/edit" }), apps);
}
