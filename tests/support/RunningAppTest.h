#pragma once

#include "LauncherCore/Launcher/LauncherModel.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Shell/AppDelegate.h"

#include "support/FinishedOnboarding.h"
#include "support/TempHome.h"
#include "support/TestWindowProcess.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// The whole program started as at login, for a user who went through the onboarding, under the
// test X server: each test begins with another window (the test window) holding the keyboard.
// A fixture that must set preferences before the program starts does so before calling SetUp.
class RunningAppTest : public ::testing::Test {
protected:
    void SetUp() override { startApp(); }
    void TearDown() override
    {
        delegate.reset();
        // A failed test can leave a modifier down, which would turn the next test's keys into chords.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("shift"), QStringLiteral("super"),
                  QStringLiteral("ctrl") });
    }

    void startApp()
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        ASSERT_TRUE(window.start());
        markOnboardingFinished();
        delegate = std::make_unique<AppDelegate>(AppDelegate::Options { true });
        ASSERT_TRUE(delegate->start());
        ASSERT_TRUE(window.activate());
    }

    LauncherController& launcher() { return *delegate->launcher(); }
    LauncherModel& model() { return *delegate->launcherModel(); }
    bool press(const char* keys) { return xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) }); }
    bool type(const QString& text)
    {
        return xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
    }
    // The panel shows, its search field holding the keyboard.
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
