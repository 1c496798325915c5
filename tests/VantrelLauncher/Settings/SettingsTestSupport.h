#pragma once

#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Results/Confirm.h"
#include "support/SpinUntil.h"

#include <QStringList>
#include <QUuid>

#include <functional>

// Answers confirmations as the test says and remembers what was asked (message, detail, button).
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

// A server of the user's own with an id no other test run shares, so keyring items never clash.
inline AIProvider ownServer(const QString& name, const QString& baseURL, bool needsKey)
{
    return AIProvider { QStringLiteral("custom-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12), name,
                        AIProvider::Kind::openAICompatible, baseURL, needsKey, QString() };
}
