#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PulseAudio daemon of the test's own, on a socket in a temporary folder, with null outputs
// and inputs (`module-null-sink`, `module-null-source`). It never touches the user's or the test
// session's sound server, so tests may run side by side.
class TestSoundServer {
public:
    struct Device {
        QString key;         // the server's name ("speakers")
        QString description; // what the user sees ("Speakers")
    };

    // `pipeInputs` are microphones that hear what is written into their pipe
    // (`module-pipe-source`, 16 kHz mono signed 16-bit).
    TestSoundServer(const QList<Device>& outputs, const QList<Device>& inputs, const QList<Device>& pipeInputs = {});
    ~TestSoundServer();
    TestSoundServer(const TestSoundServer&) = delete;
    TestSoundServer& operator=(const TestSoundServer&) = delete;

    bool isRunning() const { return m_running; }
    // The server address as PULSE_SERVER spells it.
    QByteArray address() const;

    // The pipe of a pipe input.
    QString pipePath(const QString& key) const;

    // Runs pactl against this server and gives back its standard output.
    QString pactl(const QStringList& arguments) const;
    QString defaultSink() const;
    QString defaultSource() const;
    // The first channel's volume of a sink or source in percent ("@DEFAULT_SINK@" works).
    int sinkVolume(const QString& sink) const;
    int sourceVolume(const QString& source) const;
    bool sinkMuted(const QString& sink) const;
    bool sourceMuted(const QString& source) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    bool m_running = false;
};
