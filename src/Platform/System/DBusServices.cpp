/*
 * Answers from the bus itself whether a service name has an owner now or could be started on
 * demand. A lost connection or a failed query counts as no.
 */
#include "Platform/System/DBusServices.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace DBusServices {

bool isRunning(const QDBusConnection& bus, const QString& name)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(name);
    return registered.isValid() && registered.value();
}

bool isReachable(const QDBusConnection& bus, const QString& name)
{
    if (isRunning(bus, name))
        return true;
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Activatable names are those the bus has a service file for; listing them starts nothing.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

} // namespace DBusServices
