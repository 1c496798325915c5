#include "Platform/System/DesktopShell.h"

#include "support/FakeDesktopProgram.h"
#include "support/StandInXfconf.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Running programs are found in the real /proc: the panels, file managers and desktops here are
// copies of sleep(1) under their names. xfconf-query is a script that keeps values in files.
class DesktopShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = home.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QDir().mkpath(home.path() + QStringLiteral("/store"));
    }

    SystemEnvironment environment(const QString& desktop = QStringLiteral("XFCE")) const
    {
        SystemEnvironment environment;
        environment.desktops = { desktop };
        const QString folder = bin;
        environment.findTool = [folder](const QString& name) { return QStandardPaths::findExecutable(name, { folder }); };
        return environment;
    }

    void xfconfTool() const
    {
        QFile file(bin + QStringLiteral("/xfconf-query"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + standInXfconfScript(home.path() + QStringLiteral("/store")).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString iconStyle() const
    {
        QFile file(home.path() + QStringLiteral("/store/xfce4-desktop_desktop-icons_style"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    TempHome home;
    QString bin;
};

} // namespace

TEST_F(DesktopShellTest, FindsNothingWhereNoKnownProgramRuns)
{
    const DesktopShell::State state = DesktopShell(environment()).read();
    EXPECT_FALSE(state.desktopIcons);
    EXPECT_FALSE(state.fileManager);
    EXPECT_FALSE(state.panel);
}

TEST_F(DesktopShellTest, APanelWithoutARestartCommandIsQuitAndStartedAgainWithItsCommandLine)
{
    FakeDesktopProgram panel(QStringLiteral("lxqt-panel"));
    FakeDesktopProgram files(QStringLiteral("pcmanfm"));
    const DesktopShell shell(environment());
    const DesktopShell::State state = shell.read();
    ASSERT_TRUE(state.panel);
    ASSERT_TRUE(state.fileManager);
    EXPECT_EQ(state.panel->pid, panel.firstPid());
    EXPECT_EQ(state.panel->arguments, QStringList({ panel.path(), "300" }));
    EXPECT_EQ(state.fileManager->name, "pcmanfm");

    ASSERT_TRUE(shell.restart(*state.panel));
    QList<qint64> copies;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        copies = panel.runningCopies();
        return copies.size() == 1 && copies.first() != panel.firstPid();
    }, 5000)) << copies.size();
    // The file manager was left alone.
    EXPECT_EQ(files.runningCopies(), QList<qint64>({ files.firstPid() }));

    // The same program asked to restart again by its old pid: it is gone, nothing else is hit.
    EXPECT_FALSE(shell.restart(*state.panel));
    EXPECT_EQ(panel.runningCopies(), copies);
}

TEST_F(DesktopShellTest, XfceDesktopIconsAreHiddenAndShownThroughTheDesktopSetting)
{
    xfconfTool();
    // No desktop program: the setting is there, but nothing draws the icons.
    EXPECT_FALSE(DesktopShell(environment()).read().desktopIcons);
    const auto refused = DesktopShell(environment()).toggleDesktopIcons();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SystemActionError::Kind::notAvailable);

    FakeDesktopProgram desktop(QStringLiteral("xfdesktop"));
    const DesktopShell shell(environment());
    ASSERT_TRUE(shell.read().desktopIcons);
    // Never set: icons are shown, so the first toggle hides them.
    EXPECT_EQ(shell.toggleDesktopIcons(), false);
    EXPECT_EQ(iconStyle(), "0");
    EXPECT_EQ(shell.toggleDesktopIcons(), true);
    EXPECT_EQ(iconStyle(), "2");
}
