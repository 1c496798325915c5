#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// One running program per user. The first start holds a lock file and listens on a local
// socket in $XDG_RUNTIME_DIR; a later start hands it "reopen" (show the launcher) and exits.
// Only connections from the same user are heard.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,    // this process runs the program
        handedOver, // another one does and has been asked to reopen
        failed,     // another one holds the lock but did not answer
    };

    static constexpr std::chrono::milliseconds handOverLimit { 3000 };

    explicit SingleInstance(QString key = QStringLiteral("com.vantrel.launcher"), QObject* parent = nullptr);
    ~SingleInstance() override;

    Role claim();
    QString socketPath() const;
    QString lockPath() const;

signals:
    void reopenRequested();

private:
    bool handOver();
    void accept();

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
