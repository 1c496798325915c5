#pragma once

#include <QObject>
#include <QString>

#include <functional>

// A message in the desktop's notification area (org.freedesktop.Notifications on the session
// bus). The answer comes later, on the calling thread: `done` learns whether a notification
// service took the message (without one the caller says it another way); it does not run once
// `context` is gone.
namespace DesktopNotification {

void show(const QString& summary, const QString& body, const QObject* context, std::function<void(bool shown)> done);

} // namespace DesktopNotification
