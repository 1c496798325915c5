/*
 * Runs the NetworkManager-backed Wi-Fi code against a mocked service on a private bus. Tests build
 * up devices, access points and saved connections through the mock, then compare what the object
 * reports with the service's own properties and recorded calls. The radio is read and set directly
 * over D-Bus, past the class under test, so that each side can be checked on its own.
 */
#include "Platform/Devices/NetworkManagerNetwork.h"

#include "support/PrivateDBus.h"

#include <QDBusObjectPath>

#include <gtest/gtest.h>

namespace {

const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
constexpr uint deviceActivated = 100;

class NetworkManagerNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
        ASSERT_TRUE(bus.startMock({ "-t", "networkmanager" }, nm));
    }

    QString mock(const QString& method, const QVariantList& arguments)
    {
        const QDBusMessage reply = bus.mock(nm, nmPath, method, arguments);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toString();
    }

    // A Wi-Fi device that sees these networks, each saved as a connection.
    QString wifiWithSavedNetworks(const QStringList& ssids)
    {
        // The device comes first because the access points and connections below are attached to
        // the path returned here.
        const QString device = mock("AddWiFiDevice", { "wlan0", "wlp2s0", int(deviceActivated) });
        int n = 0;
        for (const QString& ssid : ssids) {
            // The casts choose the D-Bus type each argument is sent as; a plain 80 would go out as
            // a 32-bit integer, not a byte. The number is padded to two digits, so n = 1 gives an
            // address ending in 44:01.
            mock("AddAccessPoint", { device, QString("ap%1").arg(n), ssid, QString("00:11:22:33:44:%1").arg(n, 2, 10, QChar('0')),
                                       uint(2), uint(2437), uint(54000), QVariant::fromValue(uchar(80)), uint(0) });
            mock("AddWiFiConnection", { device, QString("conn%1").arg(n), ssid, "" });
            ++n;
        }
        return device;
    }

    bool radio()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(nm, nmPath, "org.freedesktop.DBus.Properties", "Get");
        get.setArguments({ nm, "WirelessEnabled" });
        return bus.connection().call(get).arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    void setRadio(bool on)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(nm, nmPath, "org.freedesktop.DBus.Properties", "Set");
        // Properties.Set takes its value as a variant, so the bool has to be wrapped.
        set.setArguments({ nm, "WirelessEnabled", QVariant::fromValue(QDBusVariant(on)) });
        bus.connection().call(set);
    }

    PrivateDBus bus;
};

} // namespace

TEST_F(NetworkManagerNetworkTest, ReadsTheRadioAndTheSavedNetworks)
{
    NetworkManagerNetwork network(bus.connection());
    Network::WifiState state = network.readWifi();
    EXPECT_TRUE(state.available);
    EXPECT_FALSE(state.wifiOn) << "no Wi-Fi device yet";
    EXPECT_TRUE(state.knownNetworks.isEmpty());

    // The device appears after the network object was built, so the next read has to ask the
    // service again.
    wifiWithSavedNetworks({ "Home", "Pixel 7", "Café Wi-Fi" });
    state = network.readWifi();
    EXPECT_EQ(state.wifiOn, true);
    EXPECT_EQ(state.knownNetworks, QStringList({ "Home", "Pixel 7", "Café Wi-Fi" }));

    ASSERT_TRUE(network.setWifiOn(false));
    EXPECT_FALSE(radio());
    EXPECT_EQ(network.readWifi().wifiOn, false);
}

TEST_F(NetworkManagerNetworkTest, JoinsASavedNetworkOnceTheRadioIsOn)
{
    const QString device = wifiWithSavedNetworks({ "Home", "Office; rm -rf ~" });
    // Switched off so that join() has to turn the radio on before the saved network can be used.
    setRadio(false);
    NetworkManagerNetwork network(bus.connection());
    // The semicolon, spaces and tilde belong to the name, which has to be matched as plain text.
    ASSERT_TRUE(network.join("Office; rm -rf ~"));
    EXPECT_TRUE(radio());

    const QList<QVariantList> activations = bus.calls(nm, nmPath, "ActivateConnection");
    ASSERT_EQ(activations.size(), 1);
    // The joined network is second in the list, index 1, and was therefore saved as conn1.
    EXPECT_EQ(activations[0].value(0).value<QDBusObjectPath>().path(), "/org/freedesktop/NetworkManager/Settings/conn1");
    EXPECT_EQ(activations[0].value(1).value<QDBusObjectPath>().path(), device);

    // A name that is not saved is not joined.
    EXPECT_FALSE(network.join("Neighbour"));
    // Still one call, so the refused name never reached the service.
    EXPECT_EQ(bus.calls(nm, nmPath, "ActivateConnection").size(), 1);
}

TEST(NetworkManagerWithoutServiceTest, NoServiceMeansNoWifiRows)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning());
    NetworkManagerNetwork network(bus.connection());
    const Network::WifiState state = network.readWifi();
    EXPECT_FALSE(state.available);
    EXPECT_FALSE(state.wifiOn);
    EXPECT_FALSE(network.join("Home"));
}
