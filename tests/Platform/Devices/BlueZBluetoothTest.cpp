/*
 * Runs the BlueZ-backed Bluetooth code against a mocked org.bluez service on a private D-Bus
 * daemon, so no real adapter is touched. Each fixture test starts with an empty mock, fills it
 * with adapters and devices through the mock's control interface, and then builds the object under
 * test on the same bus. Results are checked from both sides: what the object returns, and what the
 * mock then holds or has recorded as calls.
 */
#include "Platform/Devices/BlueZBluetooth.h"

#include "support/PrivateDBus.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace {

const QString bluez = QStringLiteral("org.bluez");

class BlueZBluetoothTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the daemon or the mock.
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
        ASSERT_TRUE(bus.startMock({ "-t", "bluez5" }, bluez));
    }

    void mock(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(bluez, "/", "org.bluez.Mock", method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.connection().call(message);
        // ASSERT leaves only this helper, not the calling test, which goes on with the failure
        // recorded.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    bool adapterPowered()
    {
        // Asks the adapter directly instead of through the class under test, so that a wrong
        // answer from read() cannot hide a wrong setPower().
        QDBusMessage get = QDBusMessage::createMethodCall(bluez, "/org/bluez/hci0", "org.freedesktop.DBus.Properties", "Get");
        get.setArguments({ "org.bluez.Adapter1", "Powered" });
        const QDBusMessage reply = bus.connection().call(get);
        // Properties.Get wraps its result in a variant, hence the two steps of unwrapping; a reply
        // without one ends up as false.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    PrivateDBus bus;
};

} // namespace

TEST_F(BlueZBluetoothTest, WithoutAnAdapterThereIsNoAccess)
{
    BlueZBluetooth bluetooth(bus.connection());
    const Bluetooth::State state = bluetooth.read();
    EXPECT_FALSE(state.hasAccess);
    EXPECT_FALSE(state.powered);
    EXPECT_FALSE(bluetooth.setPower(true));
}

TEST_F(BlueZBluetoothTest, ListsPairedDevicesAndSwitchesPower)
{
    mock("AddAdapter", { "hci0", "my-computer" });
    mock("AddDevice", { "hci0", "AA:BB:CC:DD:EE:01", "AirPods Pro" });
    mock("AddDevice", { "hci0", "AA:BB:CC:DD:EE:02", "Stranger's Speaker" });
    mock("AddDevice", { "hci0", "AA:BB:CC:DD:EE:03", "MX Keys Keyboard" });
    // Devices 01 and 03 get paired while 02 stays known but unpaired, so 02 has to be missing from
    // the list below.
    mock("PairDevice", { "hci0", "AA:BB:CC:DD:EE:01", 0x240404 });
    mock("PairDevice", { "hci0", "AA:BB:CC:DD:EE:03", 0x2540 });

    BlueZBluetooth bluetooth(bus.connection());
    Bluetooth::State state = bluetooth.read();
    EXPECT_TRUE(state.hasAccess);
    EXPECT_EQ(state.powered, true);
    const QList<Bluetooth::Device> paired { { "AirPods Pro", "AA:BB:CC:DD:EE:01", false }, { "MX Keys Keyboard", "AA:BB:CC:DD:EE:03", false } };
    EXPECT_EQ(state.pairedDevices, paired);

    ASSERT_TRUE(bluetooth.setPower(false));
    EXPECT_FALSE(adapterPowered());
    EXPECT_EQ(bluetooth.read().powered, false);
    ASSERT_TRUE(bluetooth.setPower(true));
    EXPECT_TRUE(adapterPowered());
}

TEST_F(BlueZBluetoothTest, ConnectsAPairedDeviceAndRefusesOthers)
{
    mock("AddAdapter", { "hci0", "my-computer" });
    mock("AddDevice", { "hci0", "AA:BB:CC:DD:EE:01", "AirPods Pro" });
    mock("AddDevice", { "hci0", "AA:BB:CC:DD:EE:02", "Stranger's Speaker" });
    mock("PairDevice", { "hci0", "AA:BB:CC:DD:EE:01", 0x240404 });

    BlueZBluetooth bluetooth(bus.connection());
    // The lower-case address must find the device that was added in upper case; the call recorded
    // at the object path shows it did.
    EXPECT_TRUE(bluetooth.toggleConnection("aa:bb:cc:dd:ee:01"));
    EXPECT_EQ(bus.calls(bluez, "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01", "Connect").size(), 1);

    // Unpaired and unknown devices are never asked.
    EXPECT_FALSE(bluetooth.toggleConnection("AA:BB:CC:DD:EE:02"));
    EXPECT_FALSE(bluetooth.toggleConnection("AA:BB:CC:DD:EE:09"));
    EXPECT_TRUE(bus.calls(bluez, "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_02", "Connect").isEmpty());
}

TEST(BlueZBluetoothWithoutServiceTest, NoServiceMeansNoAccess)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning());
    BlueZBluetooth bluetooth(bus.connection());
    EXPECT_FALSE(bluetooth.read().hasAccess);
    EXPECT_FALSE(bluetooth.toggleConnection("AA:BB:CC:DD:EE:01"));

    // No connection was ever opened under this name, so Qt hands back a disconnected one: the case
    // of no bus at all, as opposed to a bus without the service.
    BlueZBluetooth disconnected(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_FALSE(disconnected.read().hasAccess);
}
