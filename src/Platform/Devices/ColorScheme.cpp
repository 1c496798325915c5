/*
 * Asks the desktop portal for its colour-scheme setting and turns the number into dark, light or
 * none. A failed call, an empty reply, a value that is no number and a number other than 1 or 2
 * all end as none.
 */
#include "Platform/Devices/ColorScheme.h"

#include "Platform/Devices/DBusCall.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace ColorScheme {

std::optional<bool> portalPrefersDark(const QDBusConnection& sessionBus)
{
    constexpr uint preferDark = 1;
    constexpr uint preferLight = 2;
    const QDBusMessage reply = DBusCall::call(sessionBus, QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"),
        { QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme") });
    if (!DBusCall::succeeded(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    // Older portals wrap the value in one variant more than they declare.
    QVariant value = reply.arguments().constFirst();
    // A plain value skips the loop and a doubly wrapped one takes two passes; the bound of three
    // keeps odd nesting from looping on.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok || (scheme != preferDark && scheme != preferLight))
        return std::nullopt;
    return scheme == preferDark;
}

} // namespace ColorScheme
