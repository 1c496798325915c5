#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Windows/WindowLayout.h"
#include "Platform/Pasteboard/ClipboardAccess.h"
#include "Platform/Pasteboard/Paster.h"
#include "Platform/Windows/WindowManager.h"
#include "Platform/Windows/WindowTracker.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Note/NoteController.h"
#include "VantrelLauncher/Shell/StatusMenu.h"

#include "support/TempHome.h"
#include "support/TestWindowProcess.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AppDelegateX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        ASSERT_TRUE(window.start());
        // A login start shows no window of its own, so each test begins from the other window.
        delegate = std::make_unique<AppDelegate>(AppDelegate::Options { true });
        ASSERT_TRUE(delegate->start());
        ASSERT_TRUE(window.activate());
    }
    void TearDown() override
    {
        delegate.reset();
        xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("shift"), QStringLiteral("super"),
                  QStringLiteral("ctrl") });
    }

    LauncherController& launcher() { return *delegate->launcher(); }
    bool press(const char* keys) { return xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) }); }
    bool panelHasKeyboard()
    {
        QQuickWindow* panel = launcher().panel();
        return panel->isVisible() && panel->isActive() && panel->activeFocusItem()
            && panel->activeFocusItem()->objectName() == QLatin1String("searchInput");
    }

    TempHome home;
    TestWindowProcess window;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateX11Test, LauncherShortcutShowsThePanelUnderThePointerWithTheField)
{
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("400") }));
    ASSERT_FALSE(launcher().isVisible());
    ASSERT_TRUE(press("alt+space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000));
    const QRect usable = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    EXPECT_EQ(launcher().panel()->position(), LauncherController::placement(usable, launcher().panel()->size()));
    ASSERT_TRUE(launcher().model()->previousApp());
    EXPECT_EQ(launcher().model()->previousApp()->window, window.window());

    // Pressed again, the shortcut keeps the panel and gives the field the keyboard back.
    QTest::qWait(350);
    ASSERT_TRUE(press("alt+space"));
    QTest::qWait(300);
    EXPECT_TRUE(panelHasKeyboard());

    // Going back to the other window sends the panel away.
    ASSERT_TRUE(window.activate());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher().isVisible(); }, 3000));
}

TEST_F(AppDelegateX11Test, ClipboardAndNoteShortcutsDoTheirJobsOncePerPress)
{
    ASSERT_TRUE(press("super+shift+v"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000));
    EXPECT_EQ(launcher().model()->mode(), LauncherMode::clipboard());

    // Two presses 0.1 s apart toggle the note once: it shows and stays.
    QTest::qWait(350);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                          QStringLiteral("alt+shift+n"), QStringLiteral("alt+shift+n") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->note()->isVisible(); }, 3000));
    QTest::qWait(300);
    EXPECT_TRUE(delegate->note()->isVisible());
    QTest::qWait(100);
    ASSERT_TRUE(press("alt+shift+n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->note()->isVisible(); }, 3000));
}

TEST_F(AppDelegateX11Test, AIShortcutReadsTheSelectionOfTheWindowInFront)
{
    TestWindowProcess selecting({ QStringLiteral("--text"), QStringLiteral("  fix this sentence \n"), QStringLiteral("--select"),
                                  QStringLiteral("--primary") });
    ASSERT_TRUE(selecting.start());
    QSignalSpy read(delegate.get(), &AppDelegate::selectionRead);
    ASSERT_TRUE(press("alt+shift+space"));
    ASSERT_TRUE(read.wait(3000));
    EXPECT_EQ(read.first().first().toString(), QStringLiteral("fix this sentence"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher().isVisible(); }, 3000));
    EXPECT_EQ(launcher().model()->mode(), LauncherMode::aiSelection(QStringLiteral("fix this sentence")));
    ASSERT_TRUE(launcher().model()->previousApp());
    EXPECT_EQ(launcher().model()->previousApp()->window, selecting.window());
}

TEST_F(AppDelegateX11Test, EachWindowHotKeyMovesTheActiveWindowToItsLayout)
{
    const struct {
        const char* keys;
        WindowLayout layout;
    } cases[] = {
        { "ctrl+alt+Left", WindowLayout::leftHalf },   { "ctrl+alt+Right", WindowLayout::rightHalf },
        { "ctrl+alt+Up", WindowLayout::topHalf },       { "ctrl+alt+Down", WindowLayout::bottomHalf },
        { "ctrl+alt+Return", WindowLayout::maximize },  { "ctrl+alt+c", WindowLayout::center },
        { "ctrl+alt+d", WindowLayout::leftThird },      { "ctrl+alt+f", WindowLayout::centerThird },
        { "ctrl+alt+g", WindowLayout::rightThird },     { "ctrl+alt+e", WindowLayout::leftTwoThirds },
        { "ctrl+alt+t", WindowLayout::rightTwoThirds },
    };
    const QRectF usable = QGuiApplication::primaryScreen()->availableGeometry();
    // Start from a small window so "center" shows it keeps its size.
    ASSERT_TRUE(xdotool({ QStringLiteral("windowsize"), QString::number(window.window()), QStringLiteral("500"),
                          QStringLiteral("300") }));
    QTest::qWait(200);
    for (const auto& c : cases) {
        const auto before = X11Connection::frameGeometry(window.window());
        ASSERT_TRUE(before);
        const QRect expected = WindowManager::integral(c.layout.frame(usable, QRectF(*before), 0));
        ASSERT_TRUE(press(c.keys));
        EXPECT_TRUE(QTest::qWaitFor([&] { return X11Connection::frameGeometry(window.window()) == expected; }, 3000))
            << c.keys;
    }
}

TEST_F(AppDelegateX11Test, PasteFromThePanelLandsInTheWindowTheUserCameFrom)
{
    ASSERT_TRUE(press("alt+space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000));
    // What "close and paste" does: put the row's text on the clipboard, hide, paste back.
    Paster::writeText(QStringLiteral("from the launcher"));
    launcher().hide(QStringLiteral("closed"));
    Paster::paste(launcher().model()->previousApp());
    EXPECT_TRUE(window.waitForText(QStringLiteral("from the launcher")));
}

TEST_F(AppDelegateX11Test, ASettingThatCouldNotBeSavedIsShownInTheOpenPanel)
{
    launcher().show(LauncherMode::root());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher().isVisible(); }, 3000));
    const QString failure = QStringLiteral("Couldn't save snippets.json: No space left on device");
    emit Preferences::shared().saveFailed(failure);
    EXPECT_EQ(delegate->launcherModel()->toast(), failure);
    launcher().hide(QStringLiteral("done"));
}

TEST_F(AppDelegateX11Test, TrayMenuListsItsEntriesWhenATrayRuns)
{
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request") });
    ASSERT_TRUE(trayer.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    delegate->configureStatusItem();
    ASSERT_TRUE(delegate->statusMenu()->icon());
    EXPECT_TRUE(delegate->statusMenu()->icon()->isVisible());
    QStringList titles;
    for (QAction* action : delegate->statusMenu()->menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Open Vantrel    Alt+Space"),
                                     QStringLiteral("Clipboard History    Super+Shift+V"), QStringLiteral("AI Chat"),
                                     QStringLiteral("Floating Note    Alt+Shift+N"), QStringLiteral("-"),
                                     QStringLiteral("Settings…"), QStringLiteral("Quit Vantrel") }));
    trayer.kill();
    trayer.waitForFinished();
}

} // namespace
