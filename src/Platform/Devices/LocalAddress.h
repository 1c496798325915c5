#pragma once

#include <QList>
#include <QString>

#include <optional>

// The computer's own IPv4 address on the local network: that of the interface the default route
// leaves through, else the first address of an interface that is up and not the loopback.
namespace LocalAddress {

struct Interface {
    QString name;
    bool isUp = false;
    bool isLoopback = false;
    QList<QString> ipv4; // dotted addresses, in the kernel's order
};

std::optional<QString> current();

// The choice itself, from the default route's interface (read from a /proc/net/route text;
// empty when there is none) and the interfaces.
std::optional<QString> choose(const QString& routeTable, const QList<Interface>& interfaces);

} // namespace LocalAddress
