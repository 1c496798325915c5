#pragma once

#include <QDBusConnection>
#include <QString>

// Whether a bus name can be reached: owned now, or started on demand by the bus.
namespace DBusServices {
bool isReachable(const QDBusConnection& bus, const QString& name);
bool isRunning(const QDBusConnection& bus, const QString& name);
} // namespace DBusServices
