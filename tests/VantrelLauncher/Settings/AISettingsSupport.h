#pragma once

#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Results/Confirm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <functional>

// Answers confirmations as the test says and remembers what was asked.
class AnsweringConfirm final : public Confirm {
public:
    bool answer = false;
    QStringList asked;
    bool ask(const QString& message, const QString& detail, const QString& button) override
    {
        asked << message << detail << button;
        return answer;
    }
};

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A server of the user's own with an id no other test run shares, so keyring items never clash.
inline AIProvider ownServer(const QString& name, const QString& baseURL, bool needsKey)
{
    return AIProvider { QStringLiteral("custom-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12), name,
                        AIProvider::Kind::openAICompatible, baseURL, needsKey, QString() };
}
