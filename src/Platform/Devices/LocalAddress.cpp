/*
 * Picks this machine's IPv4 address, preferring the interface that carries the default route and
 * falling back to the first other one that qualifies. `current` collects the route table and the
 * interfaces, and `choose` decides from those two values alone. A route table that cannot be
 * opened stays empty text, which leads straight to the fallback.
 */
#include "Platform/Devices/LocalAddress.h"

#include <QFile>
#include <QNetworkInterface>

namespace {

constexpr qint64 routeTableLimit = 1 << 20;

// The interface of the first route to 0.0.0.0/0 that is up.
QString defaultRouteInterface(const QString& routeTable)
{
    constexpr unsigned routeUp = 0x1;
    const QStringList lines = routeTable.split(u'\n');
    // Starts at 1 because the table's first line holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t', Qt::SkipEmptyParts);
        if (fields.size() < 8)
            continue;
        bool flagsOk = false;
        const unsigned flags = fields[3].trimmed().toUInt(&flagsOk, 16);
        if (fields[1].trimmed() == QLatin1String("00000000") && fields[7].trimmed() == QLatin1String("00000000") && flagsOk
            && (flags & routeUp))
            return fields[0].trimmed();
    }
    return {};
}

} // namespace

namespace LocalAddress {

std::optional<QString> choose(const QString& routeTable, const QList<Interface>& interfaces)
{
    const QString routed = defaultRouteInterface(routeTable);
    if (!routed.isEmpty()) {
        for (const Interface& interface : interfaces) {
            if (interface.name == routed && interface.isUp && !interface.ipv4.isEmpty())
                return interface.ipv4.first();
        }
    }
    // Reached also when the routed interface is down or has no IPv4 address; the first match in
    // list order wins.
    for (const Interface& interface : interfaces) {
        if (interface.isUp && !interface.isLoopback && !interface.ipv4.isEmpty())
            return interface.ipv4.first();
    }
    return std::nullopt;
}

std::optional<QString> current()
{
    QString routeTable;
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly))
        routeTable = QString::fromLatin1(routes.read(routeTableLimit));
    QList<Interface> interfaces;
    for (const QNetworkInterface& network : QNetworkInterface::allInterfaces()) {
        Interface interface;
        interface.name = network.name();
        // Up means enabled and running, so an enabled interface that is not running is passed
        // over.
        interface.isUp = network.flags().testFlag(QNetworkInterface::IsUp)
            && network.flags().testFlag(QNetworkInterface::IsRunning);
        interface.isLoopback = network.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& entry : network.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                interface.ipv4 << entry.ip().toString();
        }
        interfaces << interface;
    }
    return choose(routeTable, interfaces);
}

} // namespace LocalAddress
