/*
 * Runs a private pulseaudio whose devices are all virtual, built from the lists given to the
 * constructor. The daemon's socket, state, log and input pipes share one temporary folder. Every
 * question about its state starts a fresh pactl against that socket and reads the printed text, so
 * the constructor's readiness check uses the same path as the tests do.
 */
#include "support/TestSoundServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

namespace {
constexpr int startTimeoutMs = 15000;

// Takes the first percentage in the text: "32768 / 50% / -18.06 dB, 65536 / 100%" gives 50.
// Without one, as when pactl printed nothing, the result is -1.
int percentIn(const QString& text)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+)%")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
} // namespace

TestSoundServer::TestSoundServer(const QList<Device>& outputs, const QList<Device>& inputs,
                                 const QList<Device>& pipeInputs)
{
    if (!m_dir.isValid())
        return;
    // With -n no default script is loaded, so the server has just the modules named here. An idle
    // time of -1 keeps it from exiting while no client is connected, and auth-anonymous lets
    // clients in without a shared cookie.
    QStringList arguments { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"), QStringLiteral("--disable-shm=yes"),
        QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(m_dir.path()) };
    // Both texts go into one arg call, so a percent sign in the key is not taken for the next
    // placeholder.
    for (const Device& output : outputs)
        arguments << QStringLiteral("-L")
                  << QStringLiteral("module-null-sink sink_name=%1 sink_properties=\"device.description='%2'\"")
                         .arg(output.key, output.description);
    for (const Device& input : inputs)
        arguments << QStringLiteral("-L")
                  << QStringLiteral("module-null-source source_name=%1 description=\"%2\"").arg(input.key, input.description);
    // A pipe source plays whatever raw samples are written to its pipe. At 16000 mono samples of 2
    // bytes each, one second of sound is 32000 bytes.
    for (const Device& input : pipeInputs)
        arguments << QStringLiteral("-L")
                  << QStringLiteral("module-pipe-source source_name=%1 file=%2 format=s16le rate=16000 channels=1 "
                                    "source_properties=\"device.description='%3'\"")
                         .arg(input.key, pipePath(input.key), input.description);

    // The daemon keeps its state in the folder it is given, never in the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME" })
        environment.insert(QLatin1String(name), m_dir.path());
    // Without these two variables the daemon does not inherit the way to the desktop session's bus
    // and display.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProgram(QStringLiteral("pulseaudio"));
    m_daemon.setArguments(arguments);
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    m_daemon.setStandardErrorFile(m_dir.filePath(QStringLiteral("daemon.log")));
    m_daemon.start();
    if (!m_daemon.waitForStarted())
        return;
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        // The socket file alone does not prove that the server answers, so pactl must also get a
        // reply; it is not started before the file exists.
        if (QFileInfo::exists(m_dir.filePath(QStringLiteral("native"))) && !pactl({ QStringLiteral("info") }).isEmpty()) {
            m_running = true;
            return;
        }
        QThread::msleep(20);
    }
}

TestSoundServer::~TestSoundServer()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QByteArray TestSoundServer::address() const
{
    // Must name the same file as the socket argument in the constructor.
    return "unix:" + m_dir.filePath(QStringLiteral("native")).toUtf8();
}

QString TestSoundServer::pipePath(const QString& key) const
{
    // The constructor hands this same path to the pipe source, so a test can find the pipe from
    // the device key alone.
    return m_dir.filePath(key + QStringLiteral(".pipe"));
}

QString TestSoundServer::pactl(const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(address()));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pactl"), arguments);
    // Blocks for at most five seconds. A timeout and a pactl that cannot start both give an empty
    // string, and the exit code is not looked at.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString TestSoundServer::defaultSink() const
{
    // Trimmed of the newline pactl prints, so the result can be compared with a device key
    // directly.
    return pactl({ QStringLiteral("get-default-sink") }).trimmed();
}

QString TestSoundServer::defaultSource() const
{
    return pactl({ QStringLiteral("get-default-source") }).trimmed();
}

int TestSoundServer::sinkVolume(const QString& sink) const
{
    return percentIn(pactl({ QStringLiteral("get-sink-volume"), sink }));
}

int TestSoundServer::sourceVolume(const QString& source) const
{
    return percentIn(pactl({ QStringLiteral("get-source-volume"), source }));
}

bool TestSoundServer::sinkMuted(const QString& sink) const
{
    // False also covers a pactl that printed nothing, so it does not prove that the sink exists.
    return pactl({ QStringLiteral("get-sink-mute"), sink }).contains(QStringLiteral("yes"));
}

bool TestSoundServer::sourceMuted(const QString& source) const
{
    return pactl({ QStringLiteral("get-source-mute"), source }).contains(QStringLiteral("yes"));
}
