/*
 * Checks what DesktopSettings reads, changes and refuses on different desktops. Each test hands it
 * a SystemEnvironment naming the desktop and deciding which tools can be found, then compares the
 * returned values with what the tools left behind: one file per setting under store, and a log of
 * command lines in calls. Scripts have to be written before the call that needs them, and anything
 * they record lives in the test home, so tests share no settings.
 */
#include "Platform/System/DesktopSettings.h"

#include "support/StandInXfconf.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// GNOME-family settings go through the real gsettings tool with its key-file back end inside the
// test home. Plasma's and Xfce's settings daemons cannot run here, so their tools are small
// scripts that keep values in files and log their arguments.
class DesktopSettingsTest : public ::testing::Test {
protected:
    // The variable has to be set before the first gsettings process starts, because child
    // processes inherit it from here. Without it gsettings would use its default back end, not a
    // key file in the test home.
    void SetUp() override
    {
        qputenv("GSETTINGS_BACKEND", "keyfile");
        bin = home.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // QFile creates files but not folders, so without this the first write into the store
        // would fail.
        QDir().mkpath(home.path() + QStringLiteral("/store"));
    }
    // The variable belongs to the whole process, so it would otherwise leak into tests that run
    // later.
    void TearDown() override { qunsetenv("GSETTINGS_BACKEND"); }

    SystemEnvironment environment(const QString& desktop) const
    {
        SystemEnvironment environment;
        // Accepts the colon-separated form of XDG_CURRENT_DESKTOP: "ubuntu:GNOME" becomes the two
        // entries UBUNTU and GNOME, and empty parts are dropped.
        environment.desktops = desktop.toUpper().split(u':', Qt::SkipEmptyParts);
        // A member cannot be captured by value on its own; the local copy keeps the lookup
        // function independent of the fixture object.
        const QString folder = bin;
        environment.findTool = [folder](const QString& name) {
            // gsettings comes from the real PATH. Other names are looked up in the test's own
            // folder alone, so programs installed on the machine cannot change a result.
            if (name == QStringLiteral("gsettings"))
                return QStandardPaths::findExecutable(name);
            return QStandardPaths::findExecutable(name, { folder });
        };
        return environment;
    }

    // Installs a shell script that first appends its own path and arguments to the log, then runs
    // the body. Writing the same name again replaces the script. A failed ASSERT here leaves this
    // helper but not the calling test.
    void tool(const QString& name, const QString& body) const
    {
        QFile file(bin + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\necho \"$0 $*\" >> '" + home.path() + "/calls'\n" + body + "\n").toUtf8());
        // Closing flushes the buffered text, and Linux refuses to execute a file that is still
        // open for writing.
        file.close();
        // findExecutable skips files without execute permission, so the tool would count as
        // missing.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Installs xfconf-query and presets values, where each map key is a file name in the store.
    // Files not named in the map keep their contents, so a second call can change one value under
    // a live DesktopSettings object.
    void xfconfTool(const QMap<QString, QString>& initial) const
    {
        tool(QStringLiteral("xfconf-query"), standInXfconfScript(home.path() + QStringLiteral("/store")));
        for (auto it = initial.cbegin(); it != initial.cend(); ++it) {
            QFile file(home.path() + QStringLiteral("/store/") + it.key());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value().toUtf8() + '\n');
        }
    }

    // A setting that was never written has no file and gives a null string, which compares equal
    // to an empty one. Trimming removes the newline written after the value.
    QString stored(const QString& key) const
    {
        QFile file(home.path() + QStringLiteral("/store/") + key);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    // The log grows over the whole test. Its lines start with the script's full path, so a search
    // for "name argument" matches across the end of that path.
    QString calls() const
    {
        QFile file(home.path() + QStringLiteral("/calls"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Turns an error into nullopt, so one comparison checks both success and the new state: a
    // failed toggle equals neither true nor false.
    static std::optional<bool> toggled(const DesktopSettings& settings)
    {
        const auto result = settings.toggleHiddenFiles();
        return result ? std::optional<bool>(*result) : std::nullopt;
    }

    TempHome home;
    QString bin;
};

} // namespace

TEST_F(DesktopSettingsTest, GnomeDarkModeRoundTripsThroughTheColourScheme)
{
    const DesktopSettings settings(environment(QStringLiteral("ubuntu:GNOME")));
    ASSERT_TRUE(settings.hasDarkMode());
    // Nothing has been written yet, so this is the answer for an untouched setting. The last check
    // expects the same answer from a value that was set explicitly.
    EXPECT_EQ(settings.darkMode(), std::optional<bool>(false));
    ASSERT_TRUE(settings.setDarkMode(true).has_value());
    EXPECT_EQ(settings.darkMode(), std::optional<bool>(true));
    ASSERT_TRUE(settings.setDarkMode(false).has_value());
    EXPECT_EQ(settings.darkMode(), std::optional<bool>(false));
}

TEST_F(DesktopSettingsTest, XfceSwitchesBetweenAThemeAndItsDarkVariant)
{
    xfconfTool({ { QStringLiteral("xsettings_Net_ThemeName"), QStringLiteral("Adwaita") } });
    const DesktopSettings settings(environment(QStringLiteral("XFCE")));
    ASSERT_TRUE(settings.hasDarkMode());
    EXPECT_EQ(settings.darkMode(), std::optional<bool>(false));
    // No theme folder is created for Adwaita-dark, yet the switch must work; Greybird below does
    // need one.
    ASSERT_TRUE(settings.setDarkMode(true).has_value());
    EXPECT_EQ(stored(QStringLiteral("xsettings_Net_ThemeName")), QStringLiteral("Adwaita-dark"));
    EXPECT_EQ(settings.darkMode(), std::optional<bool>(true));
    ASSERT_TRUE(settings.setDarkMode(false).has_value());
    EXPECT_EQ(stored(QStringLiteral("xsettings_Net_ThemeName")), QStringLiteral("Adwaita"));

    // A theme without an installed dark variant is reported, and the theme stays.
    xfconfTool({ { QStringLiteral("xsettings_Net_ThemeName"), QStringLiteral("Greybird") } });
    // The same settings object is used after the stored theme changed behind its back. It has to
    // read the theme again, or the error would name Adwaita instead of Greybird.
    const auto refused = settings.setDarkMode(true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().description().contains(QStringLiteral("Greybird")));
    EXPECT_EQ(stored(QStringLiteral("xsettings_Net_ThemeName")), QStringLiteral("Greybird"));
    // An empty folder with the right name is enough for the variant to count as installed, and it
    // must be noticed without building a new DesktopSettings.
    QDir().mkpath(home.dataHome() + QStringLiteral("/themes/Greybird-dark"));
    ASSERT_TRUE(settings.setDarkMode(true).has_value());
    EXPECT_EQ(stored(QStringLiteral("xsettings_Net_ThemeName")), QStringLiteral("Greybird-dark"));
}

TEST_F(DesktopSettingsTest, PlasmaReadsItsColourSchemeAndAppliesBreeze)
{
    // This script answers BreezeDark whatever happened before, so reading dark mode back after the
    // switch would prove nothing. The test looks at the logged commands instead.
    tool(QStringLiteral("kreadconfig5"), QStringLiteral("echo BreezeDark"));
    tool(QStringLiteral("plasma-apply-colorscheme"), QString());
    const DesktopSettings settings(environment(QStringLiteral("KDE")));
    ASSERT_TRUE(settings.hasDarkMode());
    EXPECT_EQ(settings.darkMode(), std::optional<bool>(true));
    ASSERT_TRUE(settings.setDarkMode(false).has_value());
    EXPECT_TRUE(calls().contains(QStringLiteral("plasma-apply-colorscheme BreezeLight"))) << calls().toStdString();
    EXPECT_TRUE(calls().contains(QStringLiteral("--file kdeglobals --group General --key ColorScheme")));
}

TEST_F(DesktopSettingsTest, AnUnknownDesktopHasNoDarkModeOrHiddenFilesSetting)
{
    const DesktopSettings settings(environment(QStringLiteral("openbox")));
    EXPECT_FALSE(settings.hasDarkMode());
    EXPECT_EQ(settings.darkMode(), std::nullopt);
    const auto set = settings.setDarkMode(true);
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().kind, SystemActionError::Kind::notAvailable);
    EXPECT_FALSE(settings.hasHiddenFilesSetting());
    EXPECT_FALSE(settings.toggleHiddenFiles().has_value());
    // Plasma has a dark mode in the test above, but no hidden-files setting.
    EXPECT_FALSE(DesktopSettings(environment(QStringLiteral("KDE"))).hasHiddenFilesSetting());
}

TEST_F(DesktopSettingsTest, HiddenFilesStartUnsetThenToggleOnAndOff)
{
    {
        SCOPED_TRACE("GNOME Files follows the file chooser's setting");
        const DesktopSettings settings(environment(QStringLiteral("GNOME")));
        ASSERT_TRUE(settings.hasHiddenFilesSetting());
        // The result is the state after the toggle. An unset value counts as hidden, so the first
        // toggle gives true.
        EXPECT_EQ(toggled(settings), std::optional<bool>(true));
        EXPECT_EQ(toggled(settings), std::optional<bool>(false));
        EXPECT_EQ(toggled(settings), std::optional<bool>(true));
    }
    {
        SCOPED_TRACE("Thunar's property is created on first use");
        xfconfTool({});
        const DesktopSettings settings(environment(QStringLiteral("XFCE")));
        EXPECT_EQ(toggled(settings), std::optional<bool>(true));
        EXPECT_EQ(stored(QStringLiteral("thunar_last-show-hidden")), QStringLiteral("true"));
        // xfconf-query needs -n and a type to create a property that does not exist yet.
        EXPECT_TRUE(calls().contains(QStringLiteral("-n -t bool -s true")));
        EXPECT_EQ(toggled(settings), std::optional<bool>(false));
        EXPECT_EQ(stored(QStringLiteral("thunar_last-show-hidden")), QStringLiteral("false"));
    }
    {
        SCOPED_TRACE("Cinnamon without Nemo's settings installed");
        // Calls the setting directly because the fixture's toggled() drops the error, whose kind
        // is checked here.
        const auto toggled = DesktopSettings(environment(QStringLiteral("X-Cinnamon"))).toggleHiddenFiles();
        ASSERT_FALSE(toggled.has_value());
        EXPECT_EQ(toggled.error().kind, SystemActionError::Kind::notAvailable);
    }
}

TEST_F(DesktopSettingsTest, FindsTheDesktopsOwnSettingsProgramAndEmojiPicker)
{
    // The programs for all desktops are installed together, so the choice must follow the
    // desktop's name and not merely what can be found.
    for (const char* name : { "gnome-control-center", "systemsettings5", "xfce4-settings-manager", "gnome-characters" })
        tool(QString::fromLatin1(name), QString());
    struct Case {
        const char* desktop;
        const char* settings;
        const char* emoji;
    };
    const Case cases[] = {
        { "GNOME", "gnome-control-center", "gnome-characters" },
        { "KDE", "systemsettings5", "gnome-characters" },
        { "XFCE", "xfce4-settings-manager", "gnome-characters" },
        { "MATE", "", "gnome-characters" },
        { "i3", "", "gnome-characters" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        const DesktopSettings settings(environment(QString::fromLatin1(c.desktop)));
        // The full path lies in a temporary folder, so just the file name is compared.
        EXPECT_EQ(QFileInfo(settings.settingsProgram()).fileName(), QString::fromLatin1(c.settings));
        EXPECT_EQ(QFileInfo(settings.emojiPicker()).fileName(), QString::fromLatin1(c.emoji));
    }
    // Installed after the loop on purpose: the KDE row has to show the fallback to
    // gnome-characters before Plasma's own picker takes precedence.
    tool(QStringLiteral("plasma-emojier"), QString());
    EXPECT_EQ(QFileInfo(DesktopSettings(environment(QStringLiteral("KDE"))).emojiPicker()).fileName(),
        QStringLiteral("plasma-emojier"));
}
