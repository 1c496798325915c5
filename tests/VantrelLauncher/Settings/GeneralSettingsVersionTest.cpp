#include "VantrelLauncher/Settings/GeneralSettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"

#include "support/TempHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(GeneralSettingsVersionTest, TheVersionRowShowsTheVersionTheBuildDeclares)
{
    TempHome home;
    Preferences preferences;
    GeneralSettingsModel model(preferences, {});
    // Nothing set the application's version at run time, as in a test or a plain start.
    ASSERT_TRUE(QCoreApplication::applicationVersion().isEmpty());
    EXPECT_EQ(model.version(), QStringLiteral(VANTREL_PROJECT_VERSION));
    EXPECT_NE(model.version(), QStringLiteral("dev"));
}
