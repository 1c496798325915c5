/*
 * Holds the provider and model being edited and offers the configured providers as parallel lists
 * of labels and ids. The lists are rebuilt from the preferences on each read, so nothing is cached
 * and a signal is all a view needs to catch up. A pick arrives as an index, becomes an id through
 * providerValues and ends in setProviderID.
 */
#include "VantrelLauncher/Settings/ModelChoiceModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"

ModelChoiceModel::ModelChoiceModel(Preferences& preferences, QString providerID, QString model, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_providerID(std::move(providerID))
    , m_model(std::move(model))
{
    // Each of these can move the chosen provider's index as well as change the labels, hence both
    // signals.
    for (auto changed : { &Preferences::selectedProviderIDChanged, &Preferences::customProvidersChanged,
                          &Preferences::modelByProviderChanged }) {
        connect(&preferences, changed, this, &ModelChoiceModel::optionsChanged);
        connect(&preferences, changed, this, &ModelChoiceModel::choiceChanged);
    }
    // Which providers hold a key is known once the keyring has answered.
    connect(&Keychain::notifier(), &Keychain::Notifier::changed, this, &ModelChoiceModel::optionsChanged);
    connect(&Keychain::notifier(), &Keychain::Notifier::changed, this, &ModelChoiceModel::choiceChanged);
}

QStringList ModelChoiceModel::providerLabels() const
{
    QStringList labels { QStringLiteral("Default (") + m_preferences.selectedProvider().name + QStringLiteral(")") };
    for (const AIProvider& provider : m_preferences.configuredProviders())
        labels.append(provider.name);
    return labels;
}

QStringList ModelChoiceModel::providerValues() const
{
    // The empty id at index 0 pairs with the "Default" label; after it the order must match
    // providerLabels, so index 2 is the second configured provider in both.
    QStringList values { QString() };
    for (const AIProvider& provider : m_preferences.configuredProviders())
        values.append(provider.id);
    return values;
}

void ModelChoiceModel::setProviderID(const QString& id)
{
    if (id == m_providerID)
        return;
    m_providerID = id;
    emit choiceChanged();
    emit optionsChanged();
}

void ModelChoiceModel::setModel(const QString& model)
{
    if (model == m_model)
        return;
    m_model = model;
    emit choiceChanged();
}

QString ModelChoiceModel::modelPlaceholder() const
{
    // Searches presets and custom servers rather than configured providers, so a provider without
    // a key still yields its model.
    for (const AIProvider& provider : AIProvider::presets() + m_preferences.customProviders()) {
        if (provider.id == m_providerID)
            return m_preferences.model(provider);
    }
    return {};
}

void ModelChoiceModel::chooseProvider(int index)
{
    // An index outside the list, such as -1 for no selection, changes nothing.
    const QStringList values = providerValues();
    if (index >= 0 && index < values.size())
        setProviderID(values[index]);
}
