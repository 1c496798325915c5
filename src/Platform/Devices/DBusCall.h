/*
 * Declares method calls and property access over a bus connection that the caller passes in, with
 * no state kept between calls.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <optional>

// Blocking calls to a system service, each with its own time-out. For worker threads only.
namespace DBusCall {

using namespace std::chrono_literals;

// Applies to each call by itself: two calls in a row may wait up to four seconds.
inline constexpr std::chrono::milliseconds defaultTimeout = 2s;

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
    const QString& method, const QVariantList& arguments = {}, std::chrono::milliseconds timeout = defaultTimeout);
bool succeeded(const QDBusMessage& reply);

// None covers both a failed call and a reply without a value; the two cannot be told apart here.
std::optional<QVariant> property(const QDBusConnection& bus, const QString& service, const QString& path,
    const QString& interface, const QString& name, std::chrono::milliseconds timeout = defaultTimeout);
bool setProperty(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
    const QString& name, const QVariant& value, std::chrono::milliseconds timeout = defaultTimeout);

} // namespace DBusCall
