/*
 * Checks how AppLauncher turns a desktop entry into a running program. commandLine expands the
 * Exec line, terminalCommand puts a terminal emulator in front of a command, and launch either
 * activates the entry over D-Bus or starts its program, then reports through a callback. The
 * launch tests use a temporary home whose bin folder is the search path, filled with small shell
 * scripts. Some of these write down their arguments, which is how a test sees what was really
 * started.
 */
#include "Platform/Apps/AppLauncher.h"
#include "support/PrivateDBus.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Everything but exec is fixed, and the expected values rely on it: %c becomes the name, %i the
// icon and %k the path of the desktop file.
InstalledApp entry(const QString& exec)
{
    InstalledApp app;
    app.name = "Gedit";
    app.url = QUrl::fromLocalFile("/usr/share/applications/org.gnome.gedit.desktop");
    app.bundleID = "org.gnome.gedit";
    app.icon = "gedit";
    app.exec = exec;
    return app;
}

TEST(AppLauncherCommandLineTest, ExpandsFieldCodesAndUndoesQuoting)
{
    const QList<QUrl> files { QUrl::fromLocalFile("/tmp/a b.txt"), QUrl::fromLocalFile("/tmp/c.txt") };
    struct Case {
        QString exec;
        QList<QUrl> files;
        QStringList expected;
    };
    // Quoting is settled before codes are filled in, so the space in "/tmp/a b.txt" does not split
    // an argument. %f takes the first file only, while %F and %U take them all, as paths and as
    // URLs. With no files an unquoted %U vanishes, but a quoted one leaves an empty argument.
    const QList<Case> cases {
        { "gedit %U", {}, { "gedit" } },
        { "gedit %U", files, { "gedit", "file:///tmp/a%20b.txt", "file:///tmp/c.txt" } },
        { "gedit %f", files, { "gedit", "/tmp/a b.txt" } },
        { "gedit --new-window %F", files, { "gedit", "--new-window", "/tmp/a b.txt", "/tmp/c.txt" } },
        { "\"/opt/My App/run\" --name=%c %k", {}, { "/opt/My App/run", "--name=Gedit", "/usr/share/applications/org.gnome.gedit.desktop" } },
        { "app %i", {}, { "app", "--icon", "gedit" } },
        { "sh -c \"echo \\\"\\$HOME\\\" 100%%\"", {}, { "sh", "-c", "echo \"$HOME\" 100%" } },
        { "app \"\" %d %D %n %N %v %m", {}, { "app", "" } },
        { "  spaced   out  ", {}, { "spaced", "out" } },
        { "app --file=%f", files, { "app", "--file=/tmp/a b.txt" } },
        { "app \"%U\"", {}, { "app", "" } },
    };
    for (const Case& c : cases) {
        const auto argv = AppLauncher::commandLine(entry(c.exec), c.files);
        // Has to stop the test, since the next line reads the value.
        ASSERT_TRUE(argv) << c.exec.toStdString() << ": " << argv.error().toStdString();
        EXPECT_EQ(*argv, c.expected) << c.exec.toStdString();
    }

    // An unclosed quote, an unknown code, a lone percent sign at the end, and two lines that leave
    // no program to run: the empty one, and %U without files.
    for (const QString& broken : { QString("app \"open"), QString("app %z"), QString("app 100%"), QString(""),
                                   QString("%U") }) {
        EXPECT_FALSE(AppLauncher::commandLine(entry(broken))) << broken.toStdString();
    }
}

TEST(AppLauncherCommandLineTest, ObjectPathOfAnActivatableEntry)
{
    EXPECT_EQ(AppLauncher::objectPath("org.gnome.Maps"), "/org/gnome/Maps");
    // D-Bus object paths don't allow a hyphen, so it becomes an underscore.
    EXPECT_EQ(AppLauncher::objectPath("org.example.my-app"), "/org/example/my_app");
}

class AppLauncherTest : public ::testing::Test {
protected:
    // An executable shell script in the test's bin folder.
    QString tool(const QString& name, const QString& body)
    {
        QDir().mkpath(bin());
        QFile file(bin() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        // A newly created file is not executable, and without this bit the script could not be
        // started.
        file.setPermissions(file.permissions() | QFileDevice::ExeUser);
        return file.fileName();
    }

    // A tool that writes its arguments, one per line, to "<name>.args".
    QString recorder(const QString& name)
    {
        // The quoted "$@" keeps an argument with spaces on one line.
        return tool(name, "for a in \"$@\"; do echo \"$a\"; done > \"" + home.path() + "/" + name + ".args\"");
    }

    QStringList recorded(const QString& name)
    {
        QFile file(home.path() + "/" + name + ".args");
        // The script runs in its own process, and the shell creates the file before writing to it,
        // so this waits for content and not just for the file. A script started without arguments
        // leaves it empty and gives an empty list after the full five seconds.
        if (!QTest::qWaitFor([&] { return file.exists() && file.size() > 0; }, 5000))
            return {};
        file.open(QIODevice::ReadOnly);
        // Drops the piece after the last newline, and with it any empty argument.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    AppLauncher::Environment environment(const QString& terminal = {})
    {
        AppLauncher::Environment env;
        env.executablePaths = { bin() };
        env.terminal = terminal;
        return env;
    }

    QString bin() const { return home.path() + "/bin"; }

    TempHome home;
};

TEST_F(AppLauncherTest, PicksTheUsersTerminalEmulator)
{
    // The steps build on each other: each tool stays installed for the rest of the test, so a
    // later one must win over those before it. The order of the steps matters.
    const QStringList command { "htop", "-d", "10" };
    EXPECT_FALSE(AppLauncher(environment()).terminalCommand(command)) << "no terminal installed";

    const QString xterm = tool("xterm", "true");
    EXPECT_EQ(AppLauncher(environment()).terminalCommand(command), QStringList({ xterm, "-e", "htop", "-d", "10" }));

    const QString gnome = tool("gnome-terminal", "true");
    // Terminals differ in what goes before the command: "-e" for xterm, "--" for gnome-terminal,
    // nothing for kitty.
    EXPECT_EQ(AppLauncher(environment()).terminalCommand(command), QStringList({ gnome, "--", "htop", "-d", "10" }))
        << "a desktop's own terminal before the fallback";

    const QString kitty = tool("kitty", "true");
    EXPECT_EQ(AppLauncher(environment("kitty")).terminalCommand(command), QStringList({ kitty, "htop", "-d", "10" }))
        << "$TERMINAL wins over the list";
    // A $TERMINAL that isn't installed is passed over. If no terminal were found, value(0) of the
    // empty list would give an empty string and a plain failure.
    EXPECT_EQ(AppLauncher(environment("not-installed")).terminalCommand(command).value_or(QStringList()).value(0), gnome);

    const QString exec = tool("xdg-terminal-exec", "true");
    // xdg-terminal-exec comes first, even before $TERMINAL.
    EXPECT_EQ(AppLauncher(environment("kitty")).terminalCommand(command), QStringList({ exec, "htop", "-d", "10" }));
}

TEST_F(AppLauncherTest, StartsTheEntrysProgramOrItsTerminal)
{
    const QString program = recorder("editor");
    InstalledApp app = entry(program + " --title %c %U");
    std::optional<AppLauncher::Result> result;
    AppLauncher(environment()).launch(app, nullptr, [&](const AppLauncher::Result& r) { result = r; });
    // Not waited for: when a program is started directly, the callback has run by the time
    // launch() returns.
    ASSERT_TRUE(result && *result) << (result && !*result ? result->error().toStdString() : "");
    EXPECT_EQ(recorded("editor"), QStringList({ "--title", "Gedit" }));

    recorder("xterm");
    app = entry("htop --tree");
    app.terminal = true;
    AppLauncher(environment()).launch(app);
    EXPECT_EQ(recorded("xterm"), QStringList({ "-e", "htop", "--tree" }));

    app = entry("missing-program");
    // Cleared so that the earlier success can't pass for this answer.
    result.reset();
    AppLauncher(environment()).launch(app, nullptr, [&](const AppLauncher::Result& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST_F(AppLauncherTest, ActivatesDBusEntriesAndFallsBackToTheirProgram)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(bus.startMock({ "org.example.Maps", "/org/example/Maps", "org.freedesktop.Application" }, "org.example.Maps"));
    bus.mock("org.example.Maps", "/org/example/Maps", "AddMethod",
             { "org.freedesktop.Application", "Activate", "a{sv}", "", "" });

    AppLauncher::Environment env = environment();
    // Points the launcher at the private bus, where the mock service lives, and not at the user's
    // session bus.
    env.bus = bus.connection();
    InstalledApp maps = entry(recorder("maps") + " --fallback");
    maps.bundleID = "org.example.Maps";
    maps.dbusActivatable = true;
    std::optional<AppLauncher::Result> result;
    AppLauncher(env).launch(maps, nullptr, [&](const AppLauncher::Result& r) { result = r; });
    // Activation is answered over the bus, so this result arrives later and needs the event loop
    // to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(*result);
    EXPECT_EQ(bus.calls("org.example.Maps", "/org/example/Maps", "Activate").size(), 1);
    EXPECT_FALSE(QFile::exists(home.path() + "/maps.args")) << "activated, not started";

    // Nobody answers for the name: the entry's program is started instead.
    maps.bundleID = "org.example.Absent";
    result.reset();
    AppLauncher(env).launch(maps, nullptr, [&](const AppLauncher::Result& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(*result);
    // Apart from the bundleID the entry is unchanged, so it is the missing service that makes the
    // launcher start the program.
    EXPECT_EQ(recorded("maps"), QStringList({ "--fallback" }));
}

} // namespace
