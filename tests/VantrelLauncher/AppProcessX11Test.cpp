// The program itself, started as a user starts it, under the test X server.

#include "support/HeldKeyClient.h"
#include "support/PrivateDBus.h"
#include "support/ShortcutProbe.h"
#include "support/TestWindowProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <csignal>

namespace {

// Each test gets its own empty home directory, so the user's settings and notes are neither read
// nor changed. startApp() hands over the environment as it is at that moment; a test that needs
// other variables or a settings file must put them in place before the call.
class AppProcessX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The same directory serves as XDG_RUNTIME_DIR, which must be open to its owner only.
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Starting from the test's own environment keeps values such as DISPLAY, which the program
        // needs to reach the same X server.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    void TearDown() override
    {
        // Runs for processes a test never started as well; for those, kill() does nothing and the
        // wait returns at once.
        for (QProcess* process : { &app, &second, &trayer }) {
            process->kill();
            process->waitForFinished(3000);
        }
        // Pressed keys are state of the X server, not of the program. A modifier left down by a
        // test that stopped halfway would change the key presses of the next one.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("shift") });
    }

    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/VantrelLauncher/vantrel"); }
    // By default the program is started as a login item, which leaves the launcher hidden. Passing
    // an empty list starts it as a user would, which shows it.
    bool startApp(QProcess& process, const QStringList& arguments = { QStringLiteral("--login-item") })
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program(), arguments);
        return process.waitForStarted(5000);
    }
    // A window of the program with this title is mapped.
    static bool windowShows(const QString& title)
    {
        // xdotool reads the name as a pattern. The anchors at both ends keep "Vantrel" from
        // matching "Settings — Vantrel".
        QProcess search;
        search.start(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^") + title + QLatin1Char('$') });
        search.waitForFinished(5000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    }
    // The mapped window of the program with this title, or 0.
    static xcb_window_t visibleWindow(const QString& title)
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^") + title + QLatin1Char('$') });
        search.waitForFinished(5000);
        // Matches come one id to a line, and the first is taken. With no match, split() still
        // gives one empty piece, which converts to 0.
        return xcb_window_t(search.readAllStandardOutput().trimmed().split('\n').first().toULong());
    }
    bool waitForExit(QProcess& process, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess app;
    QProcess second;
    QProcess trayer;
};

TEST_F(AppProcessX11Test, QuitFromTheTrayMenuEndsTheProgram)
{
    trayer.start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                             QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                             QStringLiteral("--height"), QStringLiteral("24") });
    ASSERT_TRUE(trayer.waitForStarted());
    QTest::qWait(500);
    ASSERT_TRUE(startApp(app));
    // The icon sits at the tray's left end; its menu opens on a right click.
    QTest::qWait(2000);
    // The tray lies along the top edge from the left and is 24 pixels high, so (12, 12) is the
    // middle of a square icon in its first place.
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("12"), QStringLiteral("12") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("click"), QStringLiteral("3") }));
    QTest::qWait(700);
    // From no selection, Up picks the menu's last entry: "Quit Vantrel".
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return") }));
    ASSERT_TRUE(waitForExit(app, 5000));
    // NormalExit rules out a crash, which would also have ended the wait above.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(AppProcessX11Test, LauncherShortcutAnotherProgramHoldsIsAnnouncedByANotification)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    ASSERT_TRUE(bus.startMock({ QStringLiteral("-t"), QStringLiteral("notification_daemon") }, service));
    // Set before startApp(), because the program finds its session bus through this variable when
    // it starts.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // The key has to be taken before the program starts, so that its own attempt to get Alt+Space
    // fails. The holder lives to the end of the test.
    HeldKeyClient holder(XKB_KEY_space, XCB_MOD_MASK_1);
    ASSERT_TRUE(holder.isHolding());

    ASSERT_TRUE(startApp(app));
    QList<QVariantList> notes;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        notes = bus.calls(service, QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("Notify"));
        return !notes.isEmpty();
    }, 10000));
    ASSERT_EQ(notes.size(), 1);
    // Guards the two reads below. In a Notify call the arguments run: name, replaced id, icon,
    // summary, body; so 3 is the summary and 4 the body.
    ASSERT_GE(notes.first().size(), 5);
    EXPECT_EQ(notes.first().at(3).toString(), "Alt+Space does not open Vantrel");
    EXPECT_TRUE(notes.first().at(4).toString().startsWith("Alt+Space is taken by another program."))
        << notes.first().at(4).toString().toStdString();
    EXPECT_FALSE(windowShows(QStringLiteral("Vantrel"))) << "told once, by the notification";
}

TEST_F(AppProcessX11Test, SecondStartShowsTheLauncherOfTheFirstAndLeaves)
{
    ASSERT_TRUE(startApp(app));
    // Time for the first program to get ready to be found by the second, and for a wrongly shown
    // launcher to appear before the check.
    QTest::qWait(1500);
    EXPECT_FALSE(windowShows(QStringLiteral("Vantrel")));
    ASSERT_TRUE(startApp(second, {}));
    ASSERT_TRUE(waitForExit(second, 5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return windowShows(QStringLiteral("Vantrel")); }, 3000));
    // The second start must hand over to the first without replacing it.
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(AppProcessX11Test, NoteEditIsSavedWhenTheProgramIsTerminatedRightAway)
{
    ShortcutProbe probe;
    ASSERT_TRUE(startApp(app));
    ASSERT_TRUE(probe.pressOnceTaken(QStringLiteral("alt+shift+n")))
        << "modifiers 0x" << std::hex << probe.lastState() << ", program running: " << (app.state() == QProcess::Running);
    ASSERT_TRUE(QTest::qWaitFor([] { return windowShows(QStringLiteral("Note")); }, 5000));
    QTest::qWait(300);
    ASSERT_TRUE(xdotool({ QStringLiteral("type"), QStringLiteral("kept on kill") }));
    // Well inside the save delay.
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(waitForExit(app, 5000));
    // A program that does not handle SIGTERM is ended by the signal itself. An exit code of 0 asks
    // for an orderly end, in which the pending text can still be written.
    EXPECT_EQ(app.exitCode(), 0);
    QFile note(home.path() + QStringLiteral("/.local/share/Vantrel Launcher/note.md"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), QByteArray("kept on kill"));
}

TEST_F(AppProcessX11Test, TheSettingsWindowNamesTheProgramOnce)
{
    // QFile creates the file but not the directories above it.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config/vantrel")));
    QFile settings(home.path() + QStringLiteral("/.config/vantrel/com.vantrel.launcher.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nhasOnboarded=true\nonboardingVersion=4\ndebugSettingsTab=ai\n");
    // Closing writes out the buffered text, so the program finds the whole file when it starts. No
    // key is pressed in this test: the window has to come from the start alone.
    settings.close();
    ASSERT_TRUE(startApp(app));
    // The name the desktop shows, as the window manager reads it.
    const auto shownName = [] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("Settings") });
        search.waitForFinished(5000);
        const QByteArray window = search.readAllStandardOutput().trimmed().split('\n').first();
        if (window.isEmpty())
            return QString();
        QProcess property;
        property.start(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::fromLatin1(window), QStringLiteral("_NET_WM_NAME") });
        property.waitForFinished(5000);
        return QString::fromUtf8(property.readAllStandardOutput().trimmed());
    };
    QString shown;
    // The condition also stores what it read, so after the wait the text that ended it is compared
    // in full.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(shown = shownName()).isEmpty(); }, 10000));
    EXPECT_EQ(shown, QString::fromUtf8("_NET_WM_NAME(UTF8_STRING) = \"Settings \u2014 Vantrel\""));
}

// After onboarding the program draws with Qt Quick's software renderer and maps no OpenGL
// driver; a start that begins with the onboarding window (whose header is a shader) keeps
// OpenGL. Either way the panel shows its card and its text.
TEST_F(AppProcessX11Test, PanelDrawsWithTheRendererItsFirstWindowNeeds)
{
    const struct {
        bool onboarded;
        bool openGLDriver;
    } cases[] { { true, false }, { false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onboarded ? "onboarded" : "first start");
        // A new home for each case, so the settings written for the first do not make the second
        // count as onboarded.
        QTemporaryDir caseHome;
        ASSERT_TRUE(caseHome.isValid());
        QFile::setPermissions(caseHome.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Here all five variables name the same directory, so the settings belong in "vantrel"
        // directly below it, without the ".config" part.
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            environment.insert(QString::fromLatin1(name), caseHome.path());
        if (c.onboarded) {
            ASSERT_TRUE(QDir(caseHome.path()).mkpath(QStringLiteral("vantrel")));
            // The file object ends with this block, which closes it and writes out its text before
            // the program starts.
            QFile settings(caseHome.path() + QStringLiteral("/vantrel/com.vantrel.launcher.conf"));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write("[General]\nhasOnboarded=true\nonboardingVersion=4\n");
        }
        ASSERT_TRUE(startApp(app));
        QTest::qWait(1500);
        xcb_window_t panel = 0;
        // A press does nothing until the program has taken the shortcut, and that moment is not
        // known. So each try presses again, waits 300 ms and looks for the window, for up to 10 s.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (!xdotool({ QStringLiteral("key"), QStringLiteral("alt+space") }))
                return false;
            QTest::qWait(300);
            panel = visibleWindow(QStringLiteral("Vantrel"));
            return panel != 0;
        }, 10000));
        // Text and rows come a moment after the window maps.
        QTest::qWait(500);

        const QImage image = QGuiApplication::primaryScreen()->grabWindow(panel).toImage();
        // The pixels sampled below have fixed coordinates, so a panel of another size must stop
        // the test here.
        ASSERT_EQ(image.size(), QSize(700, 460));
        // The card's fill beside the search field, and the footer's text over its own fill.
        const QColor card = image.pixelColor(600, 30);
        // A tolerance of 8 accepts red from 13 to 29, which leaves room for small differences in
        // drawing between the two renderers.
        EXPECT_NEAR(card.red(), 21, 8);
        EXPECT_NEAR(card.green(), 22, 8);
        EXPECT_NEAR(card.blue(), 24, 8);
        // Counts the different colours in a strip of 700 by 36 pixels. A bare fill gives one or a
        // few; the smoothed edges of text add many shades, so more than 8 means text was drawn.
        QSet<QRgb> footerColours;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 420; y < 456; ++y)
                footerColours.insert(image.pixel(x, y));
        EXPECT_GT(footerColours.size(), 8);

        // The kernel lists here each file mapped into the process, shared libraries included.
        // OpenGL drivers are loaded from a "dri" directory, so the path shows whether one was
        // loaded. It must be read while the program still runs.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        EXPECT_EQ(maps.readAll().contains("/dri/"), c.openGLDriver);

        app.kill();
        // The same QProcess is started again in the next pass, which works only once it has
        // stopped.
        ASSERT_TRUE(waitForExit(app, 5000));
    }
}

} // namespace
