/*
 * Sends blocking method calls and reports every failure as an error message, so callers test
 * `succeeded` before they use the arguments. The property helpers are the same call aimed at the
 * standard Properties interface and share its connection check and time-out.
 */
#include "Platform/Devices/DBusCall.h"

#include <QDBusVariant>

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
}

namespace DBusCall {

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
    const QString& method, const QVariantList& arguments, std::chrono::milliseconds timeout)
{
    // Answering with a locally made error gives callers the same failure path as a refusal by the
    // service.
    if (!bus.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QStringLiteral("No bus"));
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Only a name that is there now is asked: a service the bus would have to start is missing.
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, static_cast<int>(timeout.count()));
}

bool succeeded(const QDBusMessage& reply)
{
    // A reply without arguments still counts as success, so code that needs a value checks for one
    // separately.
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<QVariant> property(const QDBusConnection& bus, const QString& service, const QString& path,
    const QString& interface, const QString& name, std::chrono::milliseconds timeout)
{
    const QDBusMessage reply = call(bus, service, path, propertiesInterface, QStringLiteral("Get"), { interface, name }, timeout);
    if (!succeeded(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

bool setProperty(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
    const QString& name, const QVariant& value, std::chrono::milliseconds timeout)
{
    // `Set` takes its value as a variant; without the QDBusVariant wrapper a bool would be sent as
    // a bare bool and not match that signature.
    return succeeded(call(bus, service, path, propertiesInterface, QStringLiteral("Set"),
        { interface, name, QVariant::fromValue(QDBusVariant(value)) }, timeout));
}

} // namespace DBusCall
