/*
 * Starts the application's AppDelegate on an X server and follows the onboarding from a first
 * start to the launcher, including a shortcut recorded on the way. Keys are sent with xdotool and
 * land in whichever window has the focus, so the tests wait for onboardingHasKeyboard() before
 * pressing any. What one start leaves for the next travels through the shared Preferences object
 * and QSettings, which SetUp resets before each test.
 */
#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/Permissions/PermissionNotifier.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Onboarding/OnboardingWindow.h"

#include "support/TempHome.h"
#include "support/TestWindowProcess.h"

#include <QQuickView>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

// The onboarding as the program runs it: shown at the first start, finished with its last
// button, and not shown again.
namespace {

using Page = OnboardingModel::Page;

class OnboardingFlowX11Test : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        // A fresh profile; the process-wide settings object outlives each test's home.
        Preferences::shared().setHasOnboarded(false);
        // The key is removed rather than set to 0, because a later test checks with contains()
        // that closing the window stored nothing.
        QSettings().remove(QStringLiteral("onboardingVersion"));
        QSettings().sync();
        ASSERT_EQ(Preferences::shared().onboardingVersion(), 0);
    }
    void TearDown() override
    {
        delegate.reset();
        // The X server keeps its key state between tests. A modifier left down by an interrupted
        // press would change the next test's keys.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("ctrl"), QStringLiteral("shift") });
    }

    void start()
    {
        // The new delegate is built before the assignment destroys an old one. A test that starts
        // twice therefore calls delegate.reset() first, so that two never live side by side.
        delegate = std::make_unique<AppDelegate>(AppDelegate::Options { false });
        ASSERT_TRUE(delegate->start());
    }
    // Null when the start showed no onboarding, so onboardingHasKeyboard() tests the pointer
    // before using it.
    OnboardingWindow* onboarding() { return delegate->onboardingWindow(); }
    bool onboardingHasKeyboard()
    {
        return onboarding() && onboarding()->isVisible() && onboarding()->window()->isActive();
    }
    bool press(const char* keys) { return xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) }); }

    TempHome home;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(OnboardingFlowX11Test, FirstStartShowsOnboardingUntilItIsFinished)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboardingHasKeyboard(); }, 3000));
    EXPECT_FALSE(delegate->launcher()->isVisible()) << "the onboarding greets a first start";
    EXPECT_EQ(onboarding()->model()->page(), Page::welcome);

    // The keyboard walks it: four pages on, one back, on again, and the last Return finishes.
    for (const char* keys : { "Return", "Return", "Return", "Return", "Escape", "Return" }) {
        ASSERT_TRUE(press(keys));
        // The window lives in this process, so its key events are handled only while the event
        // loop turns. The pages go welcome, permissions, dictation, ai, done, back to ai, and done
        // again.
        QTest::qWait(150);
    }
    ASSERT_EQ(onboarding()->model()->page(), Page::done);
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->launcher()->isVisible(); }, 3000));
    EXPECT_FALSE(onboarding()->isVisible());
    EXPECT_FALSE(onboarding()->model()->isRefreshing());
    const QSettings stored;
    EXPECT_EQ(stored.value("hasOnboarded").toString(), "true");
    EXPECT_EQ(stored.value("onboardingVersion").toInt(), 4);
    // A newly built Preferences has to read the stored values, which the shared object might
    // merely remember.
    const Preferences reread;
    EXPECT_TRUE(reread.hasOnboarded());
    EXPECT_EQ(reread.onboardingVersion(), 4);

    // The next start opens the launcher only.
    delegate.reset();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->launcher()->isVisible(); }, 3000));
    EXPECT_FALSE(onboarding());
}

TEST_F(OnboardingFlowX11Test, ClosingDoesNotFinishAndAnOlderVersionShowsItAgain)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboardingHasKeyboard(); }, 3000));
    onboarding()->model()->go(+2);
    // Asked again while it shows: it comes to the front on the same page.
    PermissionNotifier::post();
    // Two pages on from welcome is dictation. A replaced window would have started at welcome
    // again.
    EXPECT_EQ(onboarding()->model()->page(), Page::dictation);
    onboarding()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onboarding()->isVisible(); }, 2000));
    EXPECT_FALSE(QSettings().contains("onboardingVersion")) << "closing is not finishing";
    // Asked while closed: a new window on the first page.
    PermissionNotifier::post();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboardingHasKeyboard(); }, 3000));
    EXPECT_EQ(onboarding()->model()->page(), Page::welcome);

    // Finished once, but an older onboarding: shown again.
    delegate.reset();
    Preferences::shared().setHasOnboarded(true);
    // The finished flag alone is not enough: 3 is below the 4 that finishing stores, so the
    // onboarding returns.
    Preferences::shared().setOnboardingVersion(3);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboardingHasKeyboard(); }, 3000));
    EXPECT_FALSE(delegate->launcher()->isVisible());
}

TEST_F(OnboardingFlowX11Test, ShortcutRecordedOnTheWelcomePageIsGrabbedAtOnce)
{
    // With another process holding the focus, the shortcut can reach the launcher only through a
    // global grab.
    TestWindowProcess other;
    ASSERT_TRUE(other.start());
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboardingHasKeyboard(); }, 3000));
    Preferences& preferences = Preferences::shared();
    const Shortcut old = preferences.launcherShortcut();

    onboarding()->model()->launcherRecorder()->toggle();
    // A grab still held would take the key combination before the recorder's window could see it.
    EXPECT_EQ(HotKeyCenter::shared().count(), 0) << "the grabs are let go while recording";
    ASSERT_TRUE(press("ctrl+alt+k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onboarding()->model()->launcherRecorder()->recording(); }, 2000));
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 40, Shortcut::control | Shortcut::option }));
    EXPECT_EQ(onboarding()->model()->keycaps(), (QStringList { "Ctrl", "Alt", "K" }));
    EXPECT_EQ(onboarding()->model()->page(), Page::welcome);

    // From another window the new combination opens the launcher.
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(press("ctrl+alt+k"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->launcher()->isVisible(); }, 3000));
    // SetUp resets only the onboarding values, so the shared shortcut has to be put back here.
    preferences.setLauncherShortcut(old);
}

} // namespace
