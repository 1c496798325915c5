/*
 * Reads and switches the Wi-Fi radio and activates saved networks through blocking D-Bus calls to
 * NetworkManager. The free functions fetch one thing each (radio, device path, saved connections)
 * and report failure as none or an empty result; the class methods combine them. Joining looks up
 * the device and the saved network first, then brings up the radio if needed, and activates last.
 * Nothing is cached between calls: the only member is the bus connection.
 */
#include "Platform/Devices/NetworkManagerNetwork.h"

#include "Platform/Devices/DBusCall.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QMap>
#include <QThread>

#include <algorithm>

namespace {

// Serves both as the bus name and as the manager's interface name, so it appears twice in calls on
// the manager object.
const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString connectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString wirelessEnabled = QStringLiteral("WirelessEnabled");
constexpr uint wifiDeviceType = 2;
constexpr uint deviceDisconnected = 30; // ready to be activated
constexpr auto radioPoll = std::chrono::milliseconds(50);

using Settings = QMap<QString, QVariantMap>;

// The function-local static makes the registration run once, even when several threads arrive
// together.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Settings>();
        return true;
    }();
    Q_UNUSED(registered);
}

// A failed call gives an empty list, so the callers' loops simply run zero times; they can't tell
// a failure from a service that has nothing to list.
QList<QDBusObjectPath> paths(const QDBusMessage& reply)
{
    if (!DBusCall::succeeded(reply) || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
}

// None means the property could not be read, which differs from a radio that is off. readWifi()
// takes it as no service, while join() treats it like off.
std::optional<bool> radioOn(const QDBusConnection& bus)
{
    const auto value = DBusCall::property(bus, networkManager, managerPath, networkManager, wirelessEnabled);
    if (!value)
        return std::nullopt;
    return value->toBool();
}

// Returns the path of the first Wi-Fi device in the service's order, or an empty string. A device
// whose type can't be read is passed over.
QString wifiDevice(const QDBusConnection& bus)
{
    for (const QDBusObjectPath& device :
        paths(DBusCall::call(bus, networkManager, managerPath, networkManager, QStringLiteral("GetDevices")))) {
        const auto type = DBusCall::property(bus, networkManager, device.path(), deviceInterface, QStringLiteral("DeviceType"));
        if (type && type->toUInt() == wifiDeviceType)
            return device.path();
    }
    return {};
}

struct SavedNetwork {
    QString path;
    QString name;
    quint64 lastUsed = 0;
};

// The saved Wi-Fi connections, most recently used first; one per name.
QList<SavedNetwork> savedNetworks(const QDBusConnection& bus)
{
    registerTypes();
    QList<SavedNetwork> networks;
    for (const QDBusObjectPath& connection :
        paths(DBusCall::call(bus, networkManager, settingsPath, settingsInterface, QStringLiteral("ListConnections")))) {
        const QDBusMessage reply = DBusCall::call(bus, networkManager, connection.path(), connectionInterface, QStringLiteral("GetSettings"));
        if (!DBusCall::succeeded(reply) || reply.arguments().isEmpty())
            continue;
        const Settings settings = qdbus_cast<Settings>(reply.arguments().constFirst());
        const QVariantMap general = settings.value(QStringLiteral("connection"));
        if (general.value(QStringLiteral("type")).toString() != QLatin1String("802-11-wireless"))
            continue;
        // An SSID is raw bytes, decoded here as UTF-8. When that leaves nothing but blanks, the
        // connection's own id stands in, and a connection with neither is left out.
        QString name = QString::fromUtf8(settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray());
        if (name.trimmed().isEmpty())
            name = general.value(QStringLiteral("id")).toString();
        if (name.trimmed().isEmpty())
            continue;
        // A connection without a timestamp gets 0 and so sorts behind those that have been used.
        networks.append({ connection.path(), name, general.value(QStringLiteral("timestamp")).toULongLong() });
    }
    // The sort must come before the duplicates are dropped, because the first entry of a name is
    // the one kept. With Home at 100, Cafe at 300 and Home at 200, the result is Cafe, then the
    // Home of 200. Equal times keep the service's order.
    std::stable_sort(networks.begin(), networks.end(), [](const SavedNetwork& a, const SavedNetwork& b) { return a.lastUsed > b.lastUsed; });
    QList<SavedNetwork> unique;
    for (const SavedNetwork& network : networks) {
        if (std::none_of(unique.cbegin(), unique.cend(), [&](const SavedNetwork& seen) { return seen.name == network.name; }))
            unique.append(network);
    }
    return unique;
}

} // namespace

NetworkManagerNetwork::NetworkManagerNetwork(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

Network::WifiState NetworkManagerNetwork::readWifi()
{
    WifiState state;
    const std::optional<bool> radio = radioOn(m_bus);
    if (!radio)
        return state;
    state.available = true;
    // Without a Wi-Fi device the radio stays none although the service is available; saved
    // networks are listed all the same.
    if (!wifiDevice(m_bus).isEmpty())
        state.wifiOn = *radio;
    for (const SavedNetwork& network : savedNetworks(m_bus))
        state.knownNetworks << network.name;
    return state;
}

bool NetworkManagerNetwork::setWifiOn(bool on)
{
    return DBusCall::setProperty(m_bus, networkManager, managerPath, networkManager, wirelessEnabled, on);
}

bool NetworkManagerNetwork::join(const QString& name)
{
    const QString device = wifiDevice(m_bus);
    if (device.isEmpty())
        return false;
    // Looked up before the radio is touched, so an unknown name fails without switching anything
    // on.
    const QList<SavedNetwork> networks = savedNetworks(m_bus);
    const auto network = std::find_if(networks.cbegin(), networks.cend(), [&](const SavedNetwork& n) { return n.name == name; });
    if (network == networks.cend())
        return false;

    // A connection activated while the radio is still off fails: switch it on and wait for it.
    if (radioOn(m_bus) != true) {
        if (!setWifiOn(true))
            return false;
        // Time counts from the accepted switch. The deadline is checked between polls and does not
        // cut a running D-Bus call short, so joining can take somewhat longer than radioWait.
        const QDeadlineTimer deadline(radioWait.count());
        // The device itself comes up a moment after the switch.
        const auto deviceReady = [&] {
            const auto state = DBusCall::property(m_bus, networkManager, device, deviceInterface, QStringLiteral("State"));
            // Later states count too, so a device that has already begun connecting by itself is
            // not waited for.
            return state && state->toUInt() >= deviceDisconnected;
        };
        while (radioOn(m_bus) != true || !deviceReady()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(static_cast<unsigned long>(radioPoll.count()));
        }
    }
    // The "/" names no particular access point and leaves that choice to NetworkManager. Success
    // means the activation was accepted, not that the connection is already up.
    return DBusCall::succeeded(DBusCall::call(m_bus, networkManager, managerPath, networkManager, QStringLiteral("ActivateConnection"),
        { QVariant::fromValue(QDBusObjectPath(network->path)), QVariant::fromValue(QDBusObjectPath(device)),
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))) }));
}
