/*
 * Draws the provider, model and agent to use from the settings that a subclass supplies through
 * the virtual readers. Nothing is cached: each answer reads the settings again, so a change shows
 * at the next call.
 */
#include "LauncherCore/AI/AISelection.h"

#include "LauncherCore/Storage/Keychain.h"

#include <optional>

QList<AIProvider> AISelection::candidateProviders() const
{
    // Presets come first, so in the searches below a preset wins over a custom provider with the
    // same id.
    return AIProvider::presets() + customProviders();
}

AIAgent AISelection::selectedAgent() const
{
    const QList<AIAgent> all = agents();
    const QString selected = selectedAgentID();
    for (const AIAgent& agent : all)
        if (agent.id == selected)
            return agent;
    return all.isEmpty() ? AIAgent::general() : all.first();
}

AIProvider AISelection::selectedProvider() const
{
    const QString selected = selectedProviderID();
    for (const AIProvider& provider : candidateProviders())
        if (provider.id == selected)
            return provider;
    return AIProvider::presets().first();
}

QList<AIProvider> AISelection::configuredProviders() const
{
    const ModelMap models = modelByProvider();
    QList<AIProvider> configured;
    for (const AIProvider& provider : candidateProviders()) {
        // A default model does not count for a keyless provider: modelByProvider() must hold a
        // non-empty entry for it.
        const bool usable = provider.needsKey ? Keychain::hasKey(provider.keychainAccount())
                                              : !models.value(provider.id).isEmpty();
        if (usable)
            configured.append(provider);
    }
    return configured;
}

QString AISelection::model(const AIProvider& provider) const
{
    const QString chosen = modelByProvider().value(provider.id);
    return chosen.isEmpty() ? provider.defaultModel : chosen;
}

AISelection::ResolvedModel AISelection::resolve(const QString& providerID, const QString& model) const
{
    std::optional<AIProvider> named;
    if (!providerID.isEmpty())
        for (const AIProvider& provider : candidateProviders())
            if (provider.id == providerID) {
                named = provider;
                break;
            }
    const AIProvider provider = named.value_or(selectedProvider());
    // The ids differ when providerID matched nothing and the selected provider stepped in. Asking
    // for model "m" of an unknown provider "x" thus gives the selected provider with its own
    // model, not "m".
    if (!model.isEmpty() && provider.id == providerID)
        return { provider, model };
    return { provider, this->model(provider) };
}
