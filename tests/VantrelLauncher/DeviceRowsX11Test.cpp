// The launcher in the running program on a computer where no device service answers.

#include "LauncherCore/Launcher/LauncherModel.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Shell/AppDelegate.h"

#include "support/FinishedOnboarding.h"
#include "support/TempHome.h"
#include "support/TestWindowProcess.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList rowIDs(const LauncherModel& model)
{
    QStringList ids;
    for (const ResultItem& item : model.allItems())
        ids << item.id;
    return ids;
}

} // namespace

TEST(DeviceRowsX11Test, WithoutSoundServerOrSystemBusTheLauncherStillOpensWithTheRowsThatWork)
{
    ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
    // Set before anything connects: no sound server listens there, and no system bus.
    qputenv("PULSE_SERVER", "unix:/nonexistent/vantrel-test/native");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-test/system_bus_socket");
    TempHome home;
    TestWindowProcess window;
    ASSERT_TRUE(window.start());
    markOnboardingFinished();
    AppDelegate delegate(AppDelegate::Options { true });
    ASSERT_TRUE(delegate.start());
    ASSERT_TRUE(window.activate());

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("alt+space") }));
    QQuickWindow* panel = delegate.launcher()->panel();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return panel->isVisible() && panel->isActive() && panel->activeFocusItem()
            && panel->activeFocusItem()->objectName() == QLatin1String("searchInput");
    }, 3000));

    LauncherModel& model = *delegate.launcherModel();
    model.setQuery(QStringLiteral("address"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowIDs(model).contains(QStringLiteral("dev.ip")); }, 5000));
    model.setQuery(QStringLiteral("awake"));
    EXPECT_TRUE(rowIDs(model).contains(QStringLiteral("dev.keepawake")));
    for (const char* query : { "sound", "microphone", "bluetooth", "wifi", "battery" }) {
        model.setQuery(QString::fromLatin1(query));
        for (const QString& id : rowIDs(model))
            EXPECT_FALSE(id.startsWith(QStringLiteral("audio.")) || id.startsWith(QStringLiteral("bt."))
                || id.startsWith(QStringLiteral("wifi.")) || id == QLatin1String("dev.sound") || id == QLatin1String("dev.micmute")
                || id == QLatin1String("dev.wifi") || id == QLatin1String("dev.battery"))
                << query << ": " << id.toStdString();
    }
    // Bluetooth offers only its set-up row, which says what to do.
    model.setQuery(QStringLiteral("bluetooth"));
    for (const ResultItem& item : model.allItems()) {
        if (item.id == QLatin1String("dev.bluetooth"))
            EXPECT_EQ(item.actions.first().title, QStringLiteral("Set Up Bluetooth"));
    }
    model.setQuery(QStringLiteral("vol 40"));
    EXPECT_FALSE(rowIDs(model).contains(QStringLiteral("dev.volume")));
}
