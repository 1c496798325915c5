/*
 * Runs a whole AppDelegate against a live X server and checks how the settings window, the
 * launcher and the global key grabs affect one another. Keys are sent with xdotool and clicks with
 * QTest, while results are read from the models, the QML items, Preferences and the number of
 * grabs in HotKeyCenter. SetUp starts a delegate for the test; where another client must hold a
 * key first, the test drops that delegate, takes the key and starts a new one.
 * Preferences::shared() and HotKeyCenter::shared() belong to the process, so tests that record a
 * new launcher shortcut set the former one again at their end.
 */
#include "VantrelLauncher/Settings/SettingsWindow.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/X11/X11Connection.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Shell/AppDelegate.h"

#include "support/FinishedOnboarding.h"
#include "support/HeldKeyClient.h"
#include "support/TempHome.h"
#include "support/TestWindowProcess.h"

#include "SettingsItems.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

namespace {

class SettingsWindowX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so it must cope
        // with a delegate that was never created.
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        ASSERT_TRUE(window.start());
        // Has to come before the delegate starts, so that start() already finds onboarding done.
        markOnboardingFinished();
        delegate = std::make_unique<AppDelegate>(AppDelegate::Options { true });
        ASSERT_TRUE(delegate->start());
    }
    void TearDown() override
    {
        delegate.reset();
        // Key state belongs to the X server and outlives the test: a modifier left down by an
        // interrupted xdotool call would change the keys the next test presses.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("shift"), QStringLiteral("super"),
                  QStringLiteral("ctrl") });
    }

    SettingsWindow& settings() { return *delegate->settingsWindow(); }
    // The null check comes first because settings() dereferences the pointer. Being active matters
    // as well as being visible, since xdotool's keys go to whichever window has the focus.
    bool settingsHaveKeyboard()
    {
        return delegate->settingsWindow() && settings().window()->isVisible() && settings().window()->isActive();
    }
    // Scene coordinates of a QQuickView are its window coordinates, so the mapped centre can be
    // clicked directly: an item of 200 by 40 at (100, 60) is clicked at (200, 80). A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void click(const QString& name)
    {
        QQuickItem* target = findSettingsItem(settings().window()->rootObject(), name);
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(settings().window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // The key passes through the X server, so global grabs see it as they would a real one.
    // QTest::keyClick would hand the event straight to one window and bypass them.
    bool press(const char* keys) { return xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) }); }

    TempHome home;
    TestWindowProcess window;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(SettingsWindowX11Test, OpensOnceAndKeepsItsTab)
{
    // With the launcher open beforehand, the check below shows that showSettings() hides it rather
    // than that it was never there.
    delegate->launcher()->show(LauncherMode::root());
    delegate->showSettings();
    EXPECT_FALSE(delegate->launcher()->isVisible()) << "the panel goes first";
    // Mapping and activating a window are asynchronous under X, so the state is polled instead of
    // read right after the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    // Kept to compare addresses after the window is opened again.
    QQuickView* first = settings().window();
    EXPECT_EQ(first->title(), "Settings");
    EXPECT_EQ(first->size(), SettingsWindow::contentSize);
    settings().model()->select(QStringLiteral("quicklinks"));

    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isVisible(); }, 2000));
    delegate->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    EXPECT_EQ(settings().window(), first) << "no second window";
    EXPECT_EQ(settings().model()->tab(), "quicklinks");
}

TEST_F(SettingsWindowX11Test, WindowClosedAWhileIsLetGoAndOpensAgainOnItsTab)
{
    delegate->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    // Shortened so that the deletion falls well inside the three-second wait below.
    settings().setClosedLifetime(std::chrono::milliseconds(100));
    settings().model()->select(QStringLiteral("quicklinks"));
    // QPointer turns null when the view is destroyed, which is how the test sees the deletion
    // without touching a dangling pointer.
    const QPointer<QQuickView> first = settings().window();

    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 3000)) << "the closed window is deleted";
    EXPECT_FALSE(settings().isBuilt());
    delegate->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    // The tab survives the deletion of the view; the sidebar row is checked too, because a right
    // value in the model does not prove that the newly built view picked it up.
    EXPECT_EQ(settings().model()->tab(), "quicklinks");
    QQuickItem* row = findSettingsItem(settings().window()->rootObject(), QStringLiteral("sidebarRow_quicklinks"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->property("selected").toBool()) << "the new window shows the tab the old one was on";

    // Opened again within the lifetime, the window is the one already built.
    const QPointer<QQuickView> second = settings().window();
    // Must be set before closing, or the 100 ms from above would still apply and the view could be
    // deleted before it is opened again.
    settings().setClosedLifetime(std::chrono::seconds(30));
    second->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->isVisible(); }, 2000));
    delegate->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    EXPECT_EQ(settings().window(), second.data());
}

TEST_F(SettingsWindowX11Test, RecordedShortcutIsGrabbedAtOnceAndTheOldOneLetGo)
{
    Preferences& preferences = Preferences::shared();
    const Shortcut old = preferences.launcherShortcut();
    delegate->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    // The recorder clicked next is on the General page.
    ASSERT_EQ(settings().model()->page(), SettingsModel::Page::General);

    // While recording, even a bound combination reaches the recorder.
    click(QStringLiteral("launcherRecorder"));
    ASSERT_TRUE(settings().model()->general()->launcherRecorder()->recording());
    EXPECT_EQ(HotKeyCenter::shared().count(), 0) << "the grabs are let go while recording";
    ASSERT_TRUE(press("l"));
    // Nothing is expected to change, so there is no condition to wait for; the fixed pause gives
    // the key time to arrive before the state is read.
    QTest::qWait(200);
    EXPECT_TRUE(settings().model()->general()->launcherRecorder()->recording()) << "a bare letter is refused";
    // Alt+Space is the launcher's own shortcut. Were its grab still in place, the launcher would
    // get the key and open instead of the recorder ending.
    ASSERT_TRUE(press("alt+space"));
    QTest::qWait(200);
    EXPECT_TRUE(settings().model()->general()->launcherRecorder()->recording() == false);
    EXPECT_EQ(preferences.launcherShortcut(), old) << "the old combination records as itself";
    EXPECT_FALSE(delegate->launcher()->isVisible());

    click(QStringLiteral("launcherRecorder"));
    ASSERT_TRUE(press("alt+l"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings().model()->general()->launcherRecorder()->recording(); }, 2000));
    // Shortcut stores L as key code 37 and Alt as option.
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 37, Shortcut::option }));
    // Four grabs remain when the window shortcuts are off, and the window layouts add eleven, so
    // 15 means that both groups came back after recording.
    EXPECT_EQ(HotKeyCenter::shared().count(), 4 + 11) << "every grab is back";

    // From another window, the new combination opens the launcher; the old one does nothing.
    ASSERT_TRUE(window.activate());
    ASSERT_TRUE(press("alt+space"));
    QTest::qWait(400);
    EXPECT_FALSE(delegate->launcher()->isVisible());
    ASSERT_TRUE(press("alt+l"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->launcher()->isVisible(); }, 3000));
    preferences.setLauncherShortcut(old);
}

TEST_F(SettingsWindowX11Test, LauncherShortcutAnotherProgramHoldsIsAnnouncedAndCanBeReplaced)
{
    // Another client has Alt+Space before the program starts.
    delegate.reset();
    // X lets one client at a time grab a given key with given modifiers. The holder therefore has
    // to come after the old delegate has let go of Alt+Space and before the new one asks for it.
    HeldKeyClient holder(XKB_KEY_space, XCB_MOD_MASK_1);
    ASSERT_TRUE(holder.isHolding());
    delegate = std::make_unique<AppDelegate>(AppDelegate::Options { true });
    ASSERT_TRUE(delegate->start());

    // This session has no notification service: the launcher opens once to say so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->launcher()->isVisible(); }, 5000));
    EXPECT_TRUE(delegate->launcherModel()->toast().value_or(QString()).contains("Alt+Space is taken by another program"))
        << delegate->launcherModel()->toast().value_or(QString()).toStdString();

    delegate->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    QQuickItem* recorder = findSettingsItem(settings().window()->rootObject(), QStringLiteral("launcherRecorder"));
    ASSERT_TRUE(recorder);
    // Searched from the recorder item downwards, so that the message found is the one belonging to
    // the launcher's shortcut.
    QQuickItem* message = findSettingsItem(recorder, QStringLiteral("recorderMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(), "Taken by another program");
    EXPECT_TRUE(message->isVisible());
    QQuickItem* recordAnother = findSettingsItem(recorder, QStringLiteral("recordAnotherButton"));
    ASSERT_TRUE(recordAnother);
    EXPECT_TRUE(recordAnother->isVisible());

    // Recording a free shortcut makes the warning go.
    click(QStringLiteral("recordAnotherButton"));
    ASSERT_TRUE(settings().model()->general()->launcherRecorder()->recording());
    ASSERT_TRUE(press("alt+l"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings().model()->general()->launcherRecorder()->recording(); }, 2000));
    EXPECT_EQ(Preferences::shared().launcherShortcut(), (Shortcut { 37, Shortcut::option }));
    // The same item pointers are read again: the warning is cleared in place, without rebuilding
    // the row.
    EXPECT_TRUE(message->property("text").toString().isEmpty());
    EXPECT_FALSE(message->isVisible());
    EXPECT_FALSE(recordAnother->isVisible());
    // Key code 49 with option is Alt+Space, the shortcut the test began with.
    Preferences::shared().setLauncherShortcut({ 49, Shortcut::option });
}

TEST_F(SettingsWindowX11Test, WindowKeyAnotherProgramHoldsIsMarkedInItsRow)
{
    delegate.reset();
    // Control with Mod1 (Alt) and Left is the combination of the Left Half layout, so exactly one
    // window key is refused while the launcher's Alt+Space stays free.
    HeldKeyClient holder(XKB_KEY_Left, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(holder.isHolding());
    delegate = std::make_unique<AppDelegate>(AppDelegate::Options { true });
    ASSERT_TRUE(delegate->start());
    delegate->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHaveKeyboard(); }, 3000));
    settings().model()->select(QStringLiteral("windows"));
    QStringList marked;
    // The walk starts afresh on each poll, because the rows may appear some time after the tab is
    // selected. It ends at the first poll that finds a visible label.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        marked.clear();
        QList<QQuickItem*> pending { settings().window()->rootObject() };
        // Taking from the front and appending the children visits the item tree breadth first, so
        // rows are collected without knowing how the page nests them.
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            // Visibility has to be tested too, since a label that exists but is hidden does not
            // mark its row.
            if (item->objectName() == "takenLabel" && item->isVisible())
                marked << item->parentItem()->parentItem()->property("label").toString();
            pending += item->childItems();
        }
        return !marked.isEmpty();
    }, 3000));
    // Comparing the whole list also proves that no other row is marked.
    EXPECT_EQ(marked, QStringList { "Left Half" });
    EXPECT_FALSE(delegate->launcher()->isVisible()) << "the launcher's own shortcut works: nothing to announce";
}

TEST_F(SettingsWindowX11Test, WindowToggleOffAndOnLeavesOneGrabOfEachKey)
{
    Preferences& preferences = Preferences::shared();
    delegate->showSettings();
    WindowSettingsModel* windows = settings().model()->windows();
    // As the tab's switch writes it from QML.
    windows->settings()->setProperty("windowShortcutsEnabled", false);
    EXPECT_EQ(HotKeyCenter::shared().count(), 4);
    windows->settings()->setProperty("windowShortcutsEnabled", true);
    EXPECT_EQ(HotKeyCenter::shared().count(), 4 + 11);
    EXPECT_TRUE(HotKeyCenter::shared().refusals().isEmpty()) << "no combination was grabbed twice";
    EXPECT_TRUE(preferences.windowShortcutsEnabled());
}

} // namespace
