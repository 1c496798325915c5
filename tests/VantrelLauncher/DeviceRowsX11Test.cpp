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

TEST(DeviceRowsX11Test, WithoutSoundServerOrSystemBusTheLauncherStillOpensAndSaysWhatIsMissing)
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
    // The rows whose service is missing are still found, and say so; no device is listed. (The
    // battery row is found either way: the kernel may know a battery without UPower.)
    const std::tuple<const char*, const char*, bool> missing[] {
        { "sound", "dev.sound", true }, { "microphone", "dev.micmute", true }, { "wifi", "dev.wifi", true },
        { "battery", "dev.battery", false },
    };
    for (const auto& [query, id, unavailable] : missing) {
        model.setQuery(QString::fromLatin1(query));
        bool found = false;
        for (const ResultItem& item : model.allItems()) {
            EXPECT_FALSE(item.id.startsWith(QStringLiteral("audio.")) || item.id.startsWith(QStringLiteral("bt."))
                || item.id.startsWith(QStringLiteral("wifi.")))
                << query << ": " << item.id.toStdString();
            if (item.id == QLatin1String(id)) {
                found = true;
                if (unavailable) {
                    EXPECT_FALSE(item.isAvailable) << query;
                    EXPECT_EQ(item.subtitle, QStringLiteral("Not available on this desktop")) << query;
                }
            }
        }
        EXPECT_TRUE(found) << query;
    }
    // Bluetooth offers only its set-up row, which says what to do.
    model.setQuery(QStringLiteral("bluetooth"));
    for (const ResultItem& item : model.allItems()) {
        if (item.id == QLatin1String("dev.bluetooth")) {
            EXPECT_EQ(item.actions.first().title, QStringLiteral("Set Up Bluetooth"));
        }
    }
    model.setQuery(QStringLiteral("vol 40"));
    EXPECT_TRUE(rowIDs(model).contains(QStringLiteral("dev.volume")));
    for (const ResultItem& item : model.allItems()) {
        if (item.id == QLatin1String("dev.volume")) {
            EXPECT_FALSE(item.isAvailable);
        }
    }
}
