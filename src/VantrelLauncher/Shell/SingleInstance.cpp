/*
 * Keeps one process per key in the runtime folder by means of a lock file, and lets a later start
 * reach it over a local socket. claim() takes the lock and listens; when the lock is held it goes
 * through handOver(), which sends one line and waits for the reply. In the first process accept()
 * answers that line and emits reopenRequested, for which the event loop must run.
 */
#include "VantrelLauncher/Shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray reopenMessage = "reopen\n";
const QByteArray acknowledgement = "ok\n";
constexpr qint64 messageLimit = 64;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/vantrel-") + QString::number(::getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

bool sameUser(QLocalSocket* socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    // The kernel supplies the peer's user id, not the peer itself; a failed query counts as
    // another user.
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent)
    , m_key(std::move(key))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::socketPath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_key + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

SingleInstance::Role SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Zero means that age alone never makes a lock stale, so a long-running instance keeps its
    // own.
    m_lock->setStaleLockTime(0);
    // The lock comes first: removing the socket without it would cut a running instance off from
    // later starts.
    if (m_lock->tryLock(0)) {
        // A socket left by a crashed run would block listening.
        QLocalServer::removeServer(socketPath());
        // Should listening fail, this is still the only instance, merely unreachable for a
        // second start, which then reports that it could not hand over.
        m_server.listen(socketPath());
        return Role::primary;
    }
    m_lock.reset();
    return handOver() ? Role::handedOver : Role::failed;
}

bool SingleInstance::handOver()
{
    // The first instance may still be starting: try until it listens or time runs out.
    QDeadlineTimer deadline(handOverLimit);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(reopenMessage);
            socket.waitForBytesWritten(int(deadline.remainingTime()));
            // The reply may come in pieces, so this waits for all three bytes; a disconnect or a
            // spent deadline ends the loop, and a short reply then fails startsWith().
            while (socket.bytesAvailable() < acknowledgement.size() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
            }
            return socket.readAll().startsWith(acknowledgement);
        }
        // Connecting to a missing socket fails at once, so without this pause the loop would spin.
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead can fire on part of a line: up to 64 bytes wait for their newline, more
            // without one end the connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > messageLimit)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(messageLimit);
            if (line == reopenMessage) {
                socket->write(acknowledgement);
                socket->flush();
                emit reopenRequested();
            }
            // Closing waits for unwritten bytes, so the reply still goes out. An unknown line gets
            // none, and the sender's handOver() returns false.
            socket->disconnectFromServer();
        });
    }
}
