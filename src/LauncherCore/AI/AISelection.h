#pragma once

#include "LauncherCore/AI/AIAgent.h"
#include "LauncherCore/AI/AIProvider.h"

#include <QList>
#include <QMap>
#include <QString>

// The AI settings the chat reads to pick its provider, model and agent, with the one choice it
// writes back (the agent of a reopened chat), and the answers drawn from them. The settings
// object implements the readers.
class AISelection {
public:
    using ModelMap = QMap<QString, QString>;

    struct ResolvedModel {
        AIProvider provider;
        QString model;
    };

    virtual QString selectedProviderID() const = 0;
    virtual ModelMap modelByProvider() const = 0;
    virtual QList<AIProvider> customProviders() const = 0;
    virtual QList<AIAgent> agents() const = 0;
    virtual QString selectedAgentID() const = 0;
    virtual void setSelectedAgentID(const QString& value) = 0;

    // The agent named by selectedAgentID, else the first agent, else the general agent.
    AIAgent selectedAgent() const;
    // The preset or custom provider named by selectedProviderID, else the first preset.
    AIProvider selectedProvider() const;
    // Providers that can answer: those needing a key while the keyring holds one, the others
    // once a model is chosen for them.
    QList<AIProvider> configuredProviders() const;
    // The chosen model for the provider, else its default model.
    QString model(const AIProvider& provider) const;
    // The provider and model a command or agent runs with: a model is used only with the provider
    // it was named for.
    ResolvedModel resolve(const QString& providerID, const QString& model) const;

protected:
    ~AISelection() = default;

private:
    QList<AIProvider> candidateProviders() const;
};
