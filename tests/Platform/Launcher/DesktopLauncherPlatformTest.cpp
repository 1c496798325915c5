/*
 * Checks the launcher's platform layer in a session without an X server: matching windows to
 * installed entries, quitting programs, trashing and opening files, and finding handlers for a
 * MIME type. The fixture makes a hand-filled window list the shared tracker, so what counts as
 * running is whatever a test last assigned to it. A temporary home holds the data and config
 * folders, and the file tests look at what lands there on disk. The quit test starts real child
 * processes, because the result it checks is the signal that ended them.
 */
#include "Platform/Launcher/DesktopLauncherPlatform.h"
#include "Platform/Apps/DefaultApplications.h"
#include "Platform/Windows/WindowTracker.h"
#include "support/TempHome.h"
#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The windows of a session without an X server: what the test says is running.
class ListedWindows final : public WindowTracker {
public:
    bool isAvailable() const override { return true; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::optional<RunningApplication> previousApplication() const override { return std::nullopt; }
    QList<RunningApplication> runningApplications() const override { return running; }
    // Nothing can be brought forward in this session, so activation reports failure.
    bool activate(const RunningApplication&) override { return false; }

    // Tests replace this list directly. A pid in it goes stale when the child exits, so it has to
    // be assigned again after each restart.
    QList<RunningApplication> running;
};

// The id doubles as the display name. The instance is the class in lower case, and without a class
// both stay empty, which leaves the id as the only text to match on.
RunningApplication window(const QString& id, qint64 pid, const QByteArray& wmClass = {})
{
    RunningApplication app;
    app.applicationId = id;
    app.name = id;
    app.pid = pid;
    app.windowClass = wmClass;
    app.windowInstance = wmClass.toLower();
    return app;
}

// The URL is only composed from the id; nothing here creates that desktop file.
InstalledApp entry(const QString& id, const QString& name)
{
    InstalledApp app;
    app.name = name;
    app.bundleID = id;
    app.url = QUrl::fromLocalFile("/usr/share/applications/" + id + ".desktop");
    return app;
}

// Members are built in order before the constructor's body, so the home exists before the
// platform, and the platform is already there when the tracker is set. The destructor's body runs
// before the members go, so the shared pointer is cleared while the list it points to is still
// alive.
class DesktopLauncherPlatformTest : public ::testing::Test {
protected:
    DesktopLauncherPlatformTest() { WindowTracker::setShared(&windows); }
    ~DesktopLauncherPlatformTest() override { WindowTracker::setShared(nullptr); }

    TempHome home;
    ListedWindows windows;
    DesktopLauncherPlatform platform;
};

TEST_F(DesktopLauncherPlatformTest, RunningWindowsNameTheirEntries)
{
    // The third window belongs to this test process, which must not show up as a running
    // application.
    windows.running = { window("org.gnome.gedit", 10), window("Firefox-esr", 11, "Firefox-esr"),
                        window("own", QCoreApplication::applicationPid(), "vantrel") };
    const QSet<QString> keys = LauncherPlatform::runningKeys(platform.runningApplicationIDs());
    struct Case {
        InstalledApp app;
        bool running;
    };
    // The second entry differs from its window only in the case of one letter and still matches.
    // The third merely extends a running id with another part, which is not enough. The last one
    // ends in the class of our own window and stays not running.
    for (const Case& c : QList<Case> { { entry("org.gnome.gedit", "Text Editor"), true },
                                       { entry("firefox-esr", "Firefox"), true },
                                       { entry("org.gnome.Gedit.Plugins", "Plugins"), false },
                                       { entry("org.example.vantrel", "Us"), false } }) {
        EXPECT_EQ(LauncherPlatform::isRunning(c.app, keys), c.running) << c.app.bundleID->toStdString();
    }
    // An entry without an id has nothing to look up among the keys, so it counts as not running.
    InstalledApp noID = entry("x", "No id");
    noID.bundleID.reset();
    EXPECT_FALSE(LauncherPlatform::isRunning(noID, keys));
}

TEST_F(DesktopLauncherPlatformTest, QuitReachesTheEntrysRunningApplicationAndReportsFailures)
{
    QProcess child;
    child.start("sleep", { "30" });
    ASSERT_TRUE(child.waitForStarted());

    // Without a window manager to ask, a quit is the termination signal.
    windows.running = { window("org.example.Sleeper", child.processId()) };
    // The list does hold a window here, just not this entry's, so the lookup is what fails.
    EXPECT_FALSE(platform.quitApplication(entry("org.example.Other", "Other"), false)) << "not running";
    ASSERT_TRUE(platform.quitApplication(entry("org.example.Sleeper", "Sleeper"), false));
    ASSERT_TRUE(child.waitForFinished(5000));
    // The child dies of the signal itself, and the exit code read here is that signal's number: 15
    // for a plain quit, 9 for the forced one below.
    EXPECT_EQ(child.exitCode(), SIGTERM);

    child.start("sleep", { "30" });
    ASSERT_TRUE(child.waitForStarted());
    windows.running = { window("org.example.Sleeper", child.processId()) };
    ASSERT_TRUE(platform.quitApplication(entry("org.example.Sleeper", "Sleeper"), true));
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitCode(), SIGKILL);
    // The list still names the old pid, so the entry is found and the failure comes from
    // signalling. The wait above has reaped the child; until then its pid would still exist and
    // accept a signal.
    EXPECT_FALSE(platform.quitApplication(entry("org.example.Sleeper", "Sleeper"), true).has_value())
        << "the process is gone: the signal fails and says so";
}

TEST_F(DesktopLauncherPlatformTest, MovesFilesToTheTrash)
{
    const QString path = home.path() + "/doomed.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(platform.moveToTrash(QUrl::fromLocalFile(path)));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/Trash/files/doomed.txt"));
    // The second attempt finds no file. The message names it by its last path component, not by
    // the full path.
    const auto again = platform.moveToTrash(QUrl::fromLocalFile(path));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "“doomed.txt” no longer exists.");
}

TEST_F(DesktopLauncherPlatformTest, TrashesAFileByTheBytesOfItsName)
{
    // "caf\xE9.txt" reads as "caf\uFFFD.txt", the name of the file beside it.
    const QByteArray home8 = QFile::encodeName(home.path());
    // A lone 0xE9 is not valid UTF-8, so a QString cannot carry this name unchanged. The files are
    // therefore made, checked and read back with the system calls on raw bytes.
    const QByteArray latin1 = home8 + "/caf\xE9.txt";
    const QByteArray lookalike = home8 + "/caf\xEF\xBF\xBD.txt";
    for (const QByteArray& name : { latin1, lookalike }) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QUrl file = LocalFileUrl::fromPath(latin1);
    EXPECT_FALSE(LocalFileUrl::isText(file));
    // The first round lands in the trash as the plain name, the second with ".1" appended, because
    // the first is still there. Both rounds must leave the look-alike in place.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(platform.moveToTrash(file));
        EXPECT_NE(::access(latin1.constData(), F_OK), 0);
        EXPECT_EQ(::access(lookalike.constData(), F_OK), 0) << "the look-alike stays";
        // A second file of the same name gets a name of its own in the trash.
        const QByteArray trashed = QFile::encodeName(home.dataHome()) + "/Trash/files/caf\xE9.txt" + (round ? ".1" : "");
        EXPECT_EQ(::access(trashed.constData(), F_OK), 0) << round;
        // The info file takes the name used in the trash, not the original one, so the second
        // round looks for "….txt.1.trashinfo".
        const QByteArray infoPath = QFile::encodeName(home.dataHome()) + "/Trash/info/" + trashed.mid(trashed.lastIndexOf('/') + 1) + ".trashinfo";
        const int fd = ::open(infoPath.constData(), O_RDONLY);
        ASSERT_GE(fd, 0) << round;
        char buffer[512] = {};
        const ssize_t read = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        // The recorded path is the original one, percent-encoded byte by byte with slashes kept,
        // so the odd byte appears as %E9. A failed read returns -1, which is clamped to an empty
        // array and fails the check.
        EXPECT_TRUE(QByteArray(buffer, int(std::max<ssize_t>(read, 0))).contains("Path=" + latin1.toPercentEncoding("/") + "\n"));
        // Puts the file back so the next round has something to trash under the same name.
        const int again = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(again, 0);
        ::close(again);
    }
    EXPECT_FALSE(platform.moveToTrash(LocalFileUrl::fromPath(home8 + "/gone\xE9.txt")));
}

TEST_F(DesktopLauncherPlatformTest, FileThatNothingOpensIsRefusedWithTheReason)
{
    const QString path = home.path() + "/scene.blend";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BLENDER-v293");
    file.close();
    const auto opened = platform.openUrl(QUrl::fromLocalFile(path));
    ASSERT_FALSE(opened);
    // Only the start is compared, as the text in the brackets is not fixed by this test.
    EXPECT_TRUE(opened.error().startsWith("No application is set to open “scene.blend” (")) << opened.error().toStdString();

    // A missing file gets its own message instead of the one about no application being set.
    const auto gone = platform.openUrl(QUrl::fromLocalFile(home.path() + "/gone.txt"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "“gone.txt” no longer exists.");
}

TEST_F(DesktopLauncherPlatformTest, HandlersComeFromTheUsersListsAndTheDesktopDatabase)
{
    const QString type = QStringLiteral("application/x-blender");
    const QString applications = home.dataHome() + "/applications";
    ASSERT_TRUE(QDir().mkpath(applications + "/kde"));
    ASSERT_TRUE(QDir().mkpath(home.configHome()));
    // The file object closes when the lambda returns, so the text is on disk before the next
    // lookup. Truncating lets a later call replace an earlier list completely.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    EXPECT_FALSE(DefaultApplications::hasHandler(type));

    // A default naming an entry that is not installed does not count.
    write(home.configHome() + "/mimeapps.list", "[Default Applications]\napplication/x-blender=missing.desktop;\n");
    EXPECT_FALSE(DefaultApplications::hasHandler(type));

    // An entry in a subfolder is named with a dash.
    write(applications + "/kde/blender.desktop", "[Desktop Entry]\nType=Application\nName=Blender\nExec=blender %f\n");
    // The missing entry comes first and has to be skipped for the second one, kde/blender.desktop,
    // to be found. The group before it covers another type and must not be mistaken for the
    // defaults.
    write(home.configHome() + "/mimeapps.list",
          "[Added Associations]\ntext/plain=other.desktop\n[Default Applications]\napplication/x-blender=missing.desktop;kde-blender.desktop;\n");
    EXPECT_TRUE(DefaultApplications::hasHandler(type));

    // The desktop database alone is enough; a handler of a parent type serves its children.
    QFile::remove(home.configHome() + "/mimeapps.list");
    write(applications + "/mimeinfo.cache", "[MIME Cache]\ntext/plain=kde-blender.desktop;\n");
    // Each lookup has to reflect the files as they are now: with the user's list removed, the
    // earlier yes turns back into a no. C source is a subtype of plain text, so the cache line
    // serves it, while the other type has no such parent.
    EXPECT_FALSE(DefaultApplications::hasHandler(type));
    EXPECT_TRUE(DefaultApplications::hasHandler(QStringLiteral("text/x-csrc")));
}

} // namespace
