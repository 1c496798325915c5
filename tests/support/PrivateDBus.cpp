/*
 * Runs a dbus-daemon as a child process, reads the address it prints, and opens a Qt connection to
 * it under a unique name. Mock services are further child processes pointed at the same address,
 * and their control calls go through that one connection. An empty m_address means there is no
 * usable bus, which is what isRunning reports and startMock checks first.
 */
#include "support/PrivateDBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>

namespace {
constexpr int startTimeoutMs = 15000;
}

PrivateDBus::PrivateDBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the daemon stays the direct child, so terminate and kill reach it. The address
    // printed on stdout is the only way its place is learned here.
    m_daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
        QStringLiteral("--print-address") });
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start();
    if (!m_daemon.waitForStarted())
        return;
    const QDeadlineTimer deadline(startTimeoutMs);
    QByteArray line;
    // The address can arrive in pieces, so output is gathered until the newline that ends it; the
    // short wait lets the deadline be looked at in between.
    while (!deadline.hasExpired() && !line.contains('\n')) {
        m_daemon.waitForReadyRead(100);
        line += m_daemon.readAllStandardOutput();
    }
    m_address = QString::fromUtf8(line).trimmed();
    if (m_address.isEmpty())
        return;
    m_connectionName = QStringLiteral("private-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Clearing the address makes isRunning false, while the connection name stays set so that the
    // destructor still removes the connection.
    if (!QDBusConnection::connectToBus(m_address, m_connectionName).isConnected())
        m_address.clear();
}

PrivateDBus::~PrivateDBus()
{
    // Mocks are clients of the bus, so they end before the connection and the daemon do. Each gets
    // three seconds to leave by itself before it is killed.
    for (auto& mock : m_mocks) {
        mock->terminate();
        if (!mock->waitForFinished(3000))
            mock->kill();
        mock->waitForFinished();
    }
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QDBusConnection PrivateDBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

bool PrivateDBus::startMock(const QStringList& arguments, const QString& busName)
{
    if (!isRunning())
        return false;
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral("/usr/bin/python3"));
    process->setArguments(QStringList { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session") } + arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    if (!process->waitForStarted())
        return false;
    // Stored before the wait, so the destructor also stops a mock whose name never appeared.
    m_mocks.push_back(std::move(process));
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        const QDBusReply<bool> owned = connection().interface()->isServiceRegistered(busName);
        if (owned.isValid() && owned.value())
            return true;
        if (m_mocks.back()->state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

QDBusMessage PrivateDBus::mock(const QString& service, const QString& path, const QString& method,
    const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    message.setArguments(arguments);
    return connection().call(message);
}

QList<QVariantList> PrivateDBus::calls(const QString& service, const QString& path, const QString& method) const
{
    QList<QVariantList> result;
    const QDBusMessage answer = mock(service, path, QStringLiteral("GetMethodCalls"), { method });
    // An error answer gives an empty list, just as a method that was never called does.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return result;
    // a(tav): one structure per call, holding its time and its arguments.
    const QDBusArgument list = answer.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        list.beginStructure();
        // The time is read only to step past it to the arguments. Two calls, one with ("a", 1) and
        // one without arguments, give { { "a", 1 }, {} }.
        list >> time;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant value;
            list >> value;
            arguments.append(value.variant());
        }
        list.endArray();
        list.endStructure();
        result.append(arguments);
    }
    list.endArray();
    return result;
}
