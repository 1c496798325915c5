/*
 * Follows the focused object on the accessibility bus and tells whether it is known to be a
 * password field. The bus address comes from the environment or from the session bus; a worker
 * thread then connects, and connected() subscribes to focus and role changes. A focus gain goes
 * through focusOn(), which takes the role from m_roles or asks the application, and setFocus()
 * stores the outcome and signals a change. m_focusSerial numbers the focus changes, so that a late
 * answer cannot overwrite a newer focus.
 */
#include "Platform/Input/PasswordFocus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QThreadPool>

namespace {

const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString registryInterface = QStringLiteral("org.a11y.atspi.Registry");
const QString eventInterface = QStringLiteral("org.a11y.atspi.Event.Object");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString focusedEvent = QStringLiteral("object:state-changed:focused");
const QString roleEvent = QStringLiteral("object:property-change:accessible-role");

// QtDBus keeps connections by name, so each attempt needs a name of its own.
std::atomic_uint connectionCounter = 0;

// Calls done when the call finishes, with a reply or an error. The context owns the watcher and
// bounds the connection, so once it is destroyed done no longer runs, and callbacks may capture it
// as this.
template<typename Done>
void whenAnswered(QObject* context, const QDBusPendingCall& call, Done done)
{
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        // Deferred because the watcher is still emitting this signal and done reads it next.
        watcher->deleteLater();
        done(*watcher);
    });
}

} // namespace

PasswordFocus::PasswordFocus(QObject* parent)
    : QObject(parent)
{
    const QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!address.isEmpty())
        connectTo(address);
    else
        askForAddress();
}

PasswordFocus::~PasswordFocus()
{
    // A connection still being made has no name stored here yet; the flag tells the queued call in
    // connectTo() to close it.
    m_gone->store(true);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void PasswordFocus::askForAddress()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    const QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetAddress"));
    whenAnswered(this, session.asyncCall(call), [this](const QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<QString> reply = answer;
        if (reply.isValid() && !reply.value().isEmpty())
            connectTo(reply.value());
    });
}

void PasswordFocus::connectTo(const QString& address)
{
    // Making a connection waits for the bus's greeting: done on a worker thread.
    const QString name = QStringLiteral("vantrel-accessibility-%1").arg(++connectionCounter);
    QPointer<PasswordFocus> self(this);
    QThreadPool::globalInstance()->start([self, gone = m_gone, address, name] {
        const bool ok = QDBusConnection::connectToBus(address, name).isConnected();
        // Sent to the application object because this one may be destroyed while the worker waits.
        // Whether it still exists is checked when the call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, gone, name, ok] {
                if (!ok || gone->load() || !self) {
                    // Also done after a failed attempt, so that the name does not stay registered.
                    QDBusConnection::disconnectFromBus(name);
                    return;
                }
                self->connected(name);
            },
            Qt::QueuedConnection);
    });
}

void PasswordFocus::connected(const QString& connectionName)
{
    m_connectionName = connectionName;
    // Looks up the connection made by the worker by its name; it does not open another.
    QDBusConnection bus(connectionName);
    // Any sender and any path: every application on the bus sends its own events.
    bus.connect(QString(), QString(), eventInterface, QStringLiteral("StateChanged"), { QStringLiteral("focused") },
                QString(), this, SLOT(stateChanged(QDBusMessage)));
    bus.connect(QString(), QString(), eventInterface, QStringLiteral("PropertyChange"),
                { QStringLiteral("accessible-role") }, QString(), this, SLOT(roleChanged(QDBusMessage)));
    // Watches nothing yet: focusOn() sets the service that has the focus.
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &PasswordFocus::applicationLeft);
    // Asked for after the slots are connected, so the first events already find them.
    registerEvent(focusedEvent);
    registerEvent(roleEvent);
}

void PasswordFocus::registerEvent(const QString& event)
{
    // Applications send only the events some listener asked the registry for.
    QDBusConnection bus(m_connectionName);
    QDBusMessage call = QDBusMessage::createMethodCall(registryService, registryPath, registryInterface,
                                                       QStringLiteral("RegisterEvent"));
    call << event << QStringList() << QString();
    whenAnswered(this, bus.asyncCall(call), [this, event](const QDBusPendingCallWatcher& answer) {
        if (answer.isError()) {
            // Registries before 2.42 take the event name alone.
            const QDBusError::ErrorType type = answer.error().type();
            // These errors mean the call's form was not accepted, which is when the shorter form
            // is worth a try. Another error, such as a missing registry, ends the attempt.
            if (type != QDBusError::UnknownMethod && type != QDBusError::InvalidArgs && type != QDBusError::InvalidSignature)
                return;
            QDBusMessage older = QDBusMessage::createMethodCall(registryService, registryPath, registryInterface,
                                                                QStringLiteral("RegisterEvent"));
            older << event;
            whenAnswered(this, QDBusConnection(m_connectionName).asyncCall(older),
                         [this, event](const QDBusPendingCallWatcher& retry) {
                             if (!retry.isError() && event == focusedEvent && !m_listening) {
                                 m_listening = true;
                                 emit listeningChanged();
                             }
                         });
            return;
        }
        // Only the focus event counts as listening, as role changes alone could not tell where the
        // focus is. The flag keeps the signal from firing twice.
        if (event == focusedEvent && !m_listening) {
            m_listening = true;
            emit listeningChanged();
        }
    });
}

void PasswordFocus::stateChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("focused"))
        return;
    // Paths can repeat between applications, so the sender's bus name is part of the key.
    const ObjectKey object { message.service(), message.path() };
    // The second argument is 1 for a gain and 0 for a loss. If B reports its gain before A reports
    // its loss, A is no longer m_focus.object and its loss is ignored.
    if (arguments.at(1).toInt() == 1) {
        focusOn(object);
    } else if (object == m_focus.object) {
        // A role request still open for this object now carries an old serial and cannot bring the
        // focus back.
        ++m_focusSerial;
        setFocus({});
    }
}

void PasswordFocus::roleChanged(const QDBusMessage& message)
{
    // A field may start or stop hiding what is typed (a "show password" switch).
    const ObjectKey object { message.service(), message.path() };
    // Removed first, or focusOn() would answer from the old entry. An object without the focus is
    // asked again when it next gains it.
    m_roles.remove(object);
    if (object == m_focus.object)
        focusOn(object);
}

// Only the application that last gained the focus is watched, so the roles of others stay cached
// after they quit, until the cache is emptied at its limit.
void PasswordFocus::applicationLeft(const QString& service)
{
    // A program that quits with the focus in its password field sends no focus change.
    for (auto it = m_roles.begin(); it != m_roles.end();)
        it = it.key().first == service ? m_roles.erase(it) : std::next(it);
    if (m_focus.object.first == service) {
        ++m_focusSerial;
        setFocus({});
    }
}

void PasswordFocus::focusOn(const ObjectKey& object)
{
    const std::uint64_t serial = ++m_focusSerial;
    // Compared first, so that moving between fields of one application does not set up the watch
    // again.
    if (m_watcher && m_watcher->watchedServices() != QStringList { object.first })
        m_watcher->setWatchedServices({ object.first });
    if (const auto known = m_roles.constFind(object); known != m_roles.cend()) {
        setFocus({ object, false, *known == passwordTextRole });
        return;
    }
    // Stored before the role is known, so that a loss or role change arriving meanwhile can be
    // matched to this object.
    setFocus({ object, true, false });
    QDBusMessage call = QDBusMessage::createMethodCall(object.first, object.second, accessibleInterface,
                                                       QStringLiteral("GetRole"));
    const QDBusPendingCall pending = QDBusConnection(m_connectionName).asyncCall(call, int(roleTimeout.count()));
    whenAnswered(this, pending, [this, object, serial](const QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<std::uint32_t> reply = answer;
        if (reply.isValid()) {
            // Emptying the whole cache keeps it bounded at little cost: a dropped role is asked
            // for again at the next focus.
            if (m_roles.size() >= roleCacheLimit)
                m_roles.clear();
            m_roles.insert(object, reply.value());
        }
        // If A took serial 5 and B then took 6, A's answer still carries 5: its role is cached,
        // but the focus stays with B.
        if (serial != m_focusSerial)
            return;
        // An error or timeout counts as not a password field. It was not cached above, so the next
        // focus asks again.
        setFocus({ object, false, reply.isValid() && reply.value() == passwordTextRole });
    });
}

void PasswordFocus::setFocus(Focus focus)
{
    // Compared before and after the change, so that moving between two ordinary fields emits
    // nothing.
    const bool was = isPasswordFocused();
    m_focus = std::move(focus);
    if (isPasswordFocused() != was)
        emit passwordFocusedChanged();
}
