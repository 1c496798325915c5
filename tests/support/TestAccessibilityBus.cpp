/*
 * Brings up a private bus in two stages: a dbus-daemon listening on a socket in a temporary
 * folder, then the registry daemon pointed at it. A short-lived connection watches for the
 * registry's name, and only once that is owned does isRunning become true. An early return leaves
 * it false.
 */
#include "support/TestAccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>

namespace {

constexpr int startTimeoutMs = 15000;
const QString registryName = QStringLiteral("org.a11y.atspi.Registry");

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished();
}

} // namespace

TestAccessibilityBus::TestAccessibilityBus()
{
    if (!m_dir.isValid())
        return;
    // The socket path is chosen here instead of by the daemon, so the appearance of that file can
    // serve as the sign that it listens.
    m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--address=") + m_address });
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start();
    if (!m_daemon.waitForStarted())
        return;
    // One deadline covers both waits: if the socket takes 5 s to appear, 10 s are left for the
    // registry's name.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!QFileInfo::exists(m_dir.filePath(QStringLiteral("bus"))) && !deadline.hasExpired())
        QThread::msleep(20);

    // Started here rather than by the bus, so that it ends with the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), m_address);
    m_registry.setProcessEnvironment(environment);
    m_registry.setProgram(QStringLiteral("/usr/libexec/at-spi2-registryd"));
    m_registry.setStandardOutputFile(QProcess::nullDevice());
    m_registry.setStandardErrorFile(QProcess::nullDevice());
    m_registry.start();
    if (!m_registry.waitForStarted())
        return;

    const QString connectionName = QStringLiteral("test-accessibility-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The inner block destroys this handle before disconnectFromBus is called, as Qt wants no
        // QDBusConnection object still open on a name being removed.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
        while (bus.isConnected() && !deadline.hasExpired() && m_registry.state() == QProcess::Running) {
            const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(registryName);
            if (owned.isValid() && owned.value()) {
                m_running = true;
                break;
            }
            QThread::msleep(20);
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

TestAccessibilityBus::~TestAccessibilityBus()
{
    // The registry is a client of the daemon, so it goes first.
    stop(m_registry);
    stop(m_daemon);
}
