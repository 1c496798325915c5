/*
 * Each operation first fetches BlueZ's whole object tree and reduces that one reply to an adapter,
 * its power and the paired devices. Reading copies the reduction into the state; switching power
 * and connecting use it to find the object path to call. Nothing but the bus connection is kept
 * between calls, so paths and connection states are as fresh as the operation that uses them.
 */
#include "Platform/Devices/BlueZBluetooth.h"

#include "Platform/Devices/DBusCall.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>

namespace {

const QString bluez = QStringLiteral("org.bluez");
const QString adapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString deviceInterface = QStringLiteral("org.bluez.Device1");

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// Keeps the object path beside the device, because `Bluetooth::Device` carries only the address
// while a D-Bus call needs the path.
struct Objects {
    bool answered = false;
    QString adapter;
    bool powered = false;
    struct Paired {
        QString path;
        Bluetooth::Device device;
    };
    QList<Paired> devices;
};

Objects managedObjects(const QDBusConnection& bus)
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the nested map types are registered with Qt once per process.
    static const bool registered = [] {
        qDBusRegisterMetaType<Interfaces>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(registered);

    Objects objects;
    const QDBusMessage reply = DBusCall::call(bus, bluez, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects"));
    if (!DBusCall::succeeded(reply) || reply.arguments().isEmpty())
        return objects;
    objects.answered = true;
    const ManagedObjects all = qdbus_cast<ManagedObjects>(reply.arguments().constFirst());
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString path = it.key().path();
        // The map is sorted by path, so with hci0 and hci1 both present hci0 is taken, whatever
        // order the service sent them in.
        if (objects.adapter.isEmpty() && it->contains(adapterInterface)) {
            objects.adapter = path;
            objects.powered = it->value(adapterInterface).value(QStringLiteral("Powered")).toBool();
        }
        if (!it->contains(deviceInterface))
            continue;
        const QVariantMap device = it->value(deviceInterface);
        if (!device.value(QStringLiteral("Paired")).toBool())
            continue;
        QString name = device.value(QStringLiteral("Alias")).toString();
        if (name.isEmpty())
            name = device.value(QStringLiteral("Name")).toString();
        const QString address = device.value(QStringLiteral("Address")).toString();
        // A device without a name cannot be shown, and one without an address cannot be found
        // again by `toggleConnection`.
        if (name.isEmpty() || address.isEmpty())
            continue;
        objects.devices.append({ path, { name, address, device.value(QStringLiteral("Connected")).toBool() } });
    }
    return objects;
}

} // namespace

BlueZBluetooth::BlueZBluetooth(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

Bluetooth::State BlueZBluetooth::read()
{
    const Objects objects = managedObjects(m_bus);
    State state;
    state.hasAccess = objects.answered && !objects.adapter.isEmpty();
    // Returning here leaves `powered` none, which callers can tell apart from a controller that is
    // switched off.
    if (!state.hasAccess)
        return state;
    state.powered = objects.powered;
    for (const Objects::Paired& paired : objects.devices)
        state.pairedDevices.append(paired.device);
    return state;
}

bool BlueZBluetooth::setPower(bool on)
{
    const Objects objects = managedObjects(m_bus);
    // A failed call also leaves the path empty, so this one test covers both a silent service and
    // a missing adapter.
    if (objects.adapter.isEmpty())
        return false;
    return DBusCall::setProperty(m_bus, bluez, objects.adapter, adapterInterface, QStringLiteral("Powered"), on);
}

bool BlueZBluetooth::toggleConnection(const QString& address)
{
    for (const Objects::Paired& paired : managedObjects(m_bus).devices) {
        if (paired.device.address.compare(address, Qt::CaseInsensitive) != 0)
            continue;
        // The direction comes from the tree fetched just now, not from what the caller last saw;
        // the longer time-out applies both ways.
        return DBusCall::succeeded(DBusCall::call(m_bus, bluez, paired.path, deviceInterface,
            paired.device.isConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"), {}, connectTimeout));
    }
    return false;
}
