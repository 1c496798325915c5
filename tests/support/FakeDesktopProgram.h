#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

// A stand-in for a desktop program (a panel, a file manager): a copy of sleep(1) under the
// program's name, so /proc lists it by that name with a command line of its own. Every copy
// started from it, also one started again by the code under test, is killed at the end.
class FakeDesktopProgram {
public:
    explicit FakeDesktopProgram(const QString& name) : m_name(name)
    {
        m_path = m_folder.path() + u'/' + name;
        QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), m_path);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        m_process.start(m_path, { QStringLiteral("300") });
        m_process.waitForStarted();
    }

    ~FakeDesktopProgram()
    {
        for (const qint64 pid : runningCopies())
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        m_process.kill();
        m_process.waitForFinished();
    }

    qint64 firstPid() const { return m_process.processId(); }
    QString path() const { return m_path; }

    // Live copies started from this program's file (zombies left out).
    QList<qint64> runningCopies() const
    {
        QList<qint64> pids;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
            QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
            if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray status = stat.readAll();
            const qsizetype close = status.lastIndexOf(')');
            if (close < 0 || close + 2 >= status.size() || status.at(close + 2) == 'Z')
                continue;
            if (cmdline.readAll().split('\0').value(0) == QFile::encodeName(m_path))
                pids << pid;
        }
        return pids;
    }

private:
    QString m_name;
    QTemporaryDir m_folder;
    QString m_path;
    QProcess m_process;
};
