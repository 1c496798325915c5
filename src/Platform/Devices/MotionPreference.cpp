/*
 * Asks the desktop portal over D-Bus for two settings in turn and turns the first usable answer
 * into one yes or no. A failed call, an empty reply or a value of the wrong kind moves on to the
 * next setting, and none is returned when both are used up.
 */
#include "Platform/Devices/MotionPreference.h"

#include "Platform/Devices/DBusCall.h"

#include <QDBusVariant>

namespace {

std::optional<QVariant> readSetting(const QDBusConnection& bus, const QString& nameSpace, const QString& key)
{
    const QDBusMessage reply = DBusCall::call(bus, QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"), { nameSpace, key });
    if (!DBusCall::succeeded(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    // Older portals wrap the value in one variant more than they declare.
    QVariant value = reply.arguments().constFirst();
    // Each round removes one wrapper: a 1 inside two variants takes two rounds. The cap of three
    // ends the loop on deeper nesting.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

namespace MotionPreference {

std::optional<bool> portalPrefersReducedMotion(const QDBusConnection& sessionBus)
{
    constexpr uint noPreference = 0;
    constexpr uint reduce = 1;
    if (const auto value = readSetting(sessionBus, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"))) {
        bool ok = false;
        const uint choice = value->toUInt(&ok);
        // An unknown choice such as 2 falls through to the GNOME switch.
        if (ok && (choice == noPreference || choice == reduce))
            return choice == reduce;
    }
    if (const auto value = readSetting(sessionBus, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"))) {
        // The switch has the opposite sense, so animations off gives true.
        if (value->typeId() == QMetaType::Bool)
            return !value->toBool();
    }
    return std::nullopt;
}

} // namespace MotionPreference
