/*
 * Checks the battery line in three stages: the text formed from given figures, the figures taken
 * from a mocked UPower service, and those read from power supply files when the service is absent.
 * The files live in a temporary folder passed to the constructor, so the machine's own battery
 * never plays a part.
 */
#include "Platform/Devices/UPowerBattery.h"

#include "support/PrivateDBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");

// Creates missing folders and replaces earlier content, so a test can change a value by writing it
// again. The newline mirrors the kernel's files, and the reader has to cope with it.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text + "\n");
}

} // namespace

TEST(BatteryLineTest, FormsTheLineFromItsFigures)
{
    using Charge = Battery::Charge;
    // Fractions and leftover seconds are dropped: 85.4 gives 85%, and 4 h 10 min 59 s gives 4:10.
    // A full or unknown battery shows no time even when seconds are given.
    const std::vector<std::tuple<double, Charge, std::optional<qint64>, const char*>> cases {
        { 85.4, Charge::discharging, 4 * 3600 + 10 * 60 + 59, "85% · discharging · 4:10 remaining" },
        { 60, Charge::charging, 65 * 60, "60% · charging · 1:05 remaining" },
        { 100, Charge::charged, 0, "100% · charged" },
        { 80, Charge::notCharging, std::nullopt, "80% · not charging" },
        { 42, Charge::discharging, std::nullopt, "42% · discharging" },
        { 7, Charge::unknown, 3600, "7%" },
    };
    for (const auto& [percent, charge, seconds, text] : cases)
        EXPECT_EQ(Battery::line(percent, charge, seconds), text) << text;
}

TEST(UPowerBatteryTest, ReadsTheDisplayDevice)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(bus.startMock({ "-t", "upower" }, upower));
    // An empty folder leaves the fallback nothing to find, so a line can only come from UPower.
    QTemporaryDir empty;
    UPowerBattery battery(bus.connection(), empty.path());
    EXPECT_FALSE(battery.line()) << "a desktop computer has no battery";

    const QDBusMessage reply = bus.mock(upower, "/org/freedesktop/UPower", "SetupDisplayDevice",
        { uint(2), uint(2), 85.0, 40.0, 50.0, 10.0, qlonglong(4 * 3600 + 10 * 60), qlonglong(0), true, "battery-good", uint(1) });
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The same object is asked again, so it has to notice the device set up since its first
    // answer.
    EXPECT_EQ(battery.line(), "85% · discharging · 4:10 remaining");
}

TEST(UPowerBatteryTest, FallsBackToThePowerSupplyClass)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning());
    QTemporaryDir root;
    // A wireless mouse's battery is no battery of the computer.
    write(root.filePath("hidpp_battery_0/type"), "Battery");
    write(root.filePath("hidpp_battery_0/scope"), "Device");
    write(root.filePath("hidpp_battery_0/capacity"), "30");
    write(root.filePath("AC/type"), "Mains");
    UPowerBattery battery(bus.connection(), root.path());
    EXPECT_FALSE(battery.line());

    write(root.filePath("BAT0/type"), "Battery");
    write(root.filePath("BAT0/present"), "1");
    write(root.filePath("BAT0/capacity"), "85");
    write(root.filePath("BAT0/status"), "Discharging");
    write(root.filePath("BAT0/energy_now"), "41666000");
    write(root.filePath("BAT0/energy_full"), "50000000");
    write(root.filePath("BAT0/power_now"), "10000000");
    // 41666000 / 10000000 is 4.1666 hours, or 249.996 minutes; rounded down to 249, that is 4:09.
    EXPECT_EQ(battery.line(), "85% · discharging · 4:09 remaining");

    write(root.filePath("BAT0/status"), "Full");
    // The energy and power files are still there, but a full battery shows no remaining time.
    EXPECT_EQ(battery.line(), "85% · charged");
}
