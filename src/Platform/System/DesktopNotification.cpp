#include "Platform/System/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <chrono>

namespace DesktopNotification {

namespace {

// A service that does not answer by then is as good as none: the user must hear of it soon.
constexpr std::chrono::milliseconds answerTimeout { 3000 };
// The server's own default time-out.
constexpr int expireDefault = -1;

} // namespace

void show(const QString& summary, const QString& body, const QObject* context, std::function<void(bool shown)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(const_cast<QObject*>(context), [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // The urgency hint is a byte; 1 is "normal".
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    call << QStringLiteral("Vantrel") << quint32(0) << QStringLiteral("dialog-warning") << summary << body
         << QStringList() << QVariantMap { { QStringLiteral("urgency"), QVariant::fromValue(uchar(1)) } }
         << qint32(expireDefault);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(answerTimeout.count())));
    const QPointer<const QObject> guard(context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [guard, done](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<quint32> reply = *finished;
        finished->deleteLater();
        if (guard)
            done(!reply.isError());
    });
}

} // namespace DesktopNotification
