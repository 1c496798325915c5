/*
 * Backs one provider's row: it reads and writes the default and the model through the preferences,
 * and keeps only the fetched model list, the last error and the fetch under way. Changes to the
 * preferences come back as signals, so the setters emit nothing themselves. A fetch runs from
 * loadModels through the keyring to fetchWithKey, with one context object, m_loading, spanning
 * both steps.
 */
#include "VantrelLauncher/Settings/ProviderRowModel.h"

#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "LauncherCore/Storage/Keychain.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSettings, "com.vantrel.launcher.settings")
}

ProviderRowModel::ProviderRowModel(Preferences& preferences, AIProvider provider, Confirm* confirm, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_provider(std::move(provider))
    , m_confirm(confirm)
{
    connect(&preferences, &Preferences::selectedProviderIDChanged, this, &ProviderRowModel::defaultChanged);
    connect(&preferences, &Preferences::modelByProviderChanged, this, &ProviderRowModel::modelChanged);
}

QStringList ProviderRowModel::pickerOptions(const QString& current, const QStringList& models)
{
    // An empty list stays empty, even with a current model, so the row falls back to typing.
    // Otherwise a current "a" with fetched [b, c] gives [a, b, c], which keeps the model in use
    // selectable.
    if (models.isEmpty() || models.contains(current))
        return models;
    return QStringList { current } + models;
}

bool ProviderRowModel::isDefault() const
{
    return m_preferences.selectedProviderID() == m_provider.id;
}

QString ProviderRowModel::model() const
{
    return m_preferences.model(m_provider);
}

void ProviderRowModel::setModel(const QString& model)
{
    Preferences::ModelMap map = m_preferences.modelByProvider();
    // Checking contains() matters for the empty string: value() also returns it for a missing
    // entry, so comparing values alone would skip storing it.
    if (map.contains(m_provider.id) && map.value(m_provider.id) == model)
        return;
    map.insert(m_provider.id, model);
    m_preferences.setModelByProvider(map);
}

void ProviderRowModel::chooseModel(int optionIndex)
{
    const QStringList options = modelOptions();
    if (optionIndex >= 0 && optionIndex < options.size())
        setModel(options[optionIndex]);
}

void ProviderRowModel::makeDefault()
{
    m_preferences.setSelectedProviderID(m_provider.id);
}

bool ProviderRowModel::remove()
{
    if (!m_confirm
        || !m_confirm->ask(QStringLiteral("Remove ") + m_provider.name + QStringLiteral("?"),
                           QStringLiteral("Its key is deleted from your keyring."), QStringLiteral("Remove")))
        return false;
    // Drops a fetch still running, so its answer cannot reach a row that is being removed.
    delete m_loading;
    // The row goes at once. A key the keyring would not delete stays known as held, so a preset
    // provider comes back in the list, which is the truth.
    Keychain::erase(m_provider.keychainAccount(), nullptr, [name = m_provider.name](std::expected<void, KeychainError> erased) {
        // Captures a copy of the name and not the row, because the answer may come after the row
        // is gone.
        if (!erased)
            qCWarning(lcSettings, "Vantrel: the key of %s could not be deleted from the keyring: %s", qUtf8Printable(name),
                      qUtf8Printable(erased.error().description()));
    });
    Preferences::ModelMap map = m_preferences.modelByProvider();
    map.remove(m_provider.id);
    m_preferences.setModelByProvider(map);
    QList<AIProvider> custom = m_preferences.customProviders();
    custom.removeIf([&](const AIProvider& provider) { return provider.id == m_provider.id; });
    m_preferences.setCustomProviders(custom);
    // A removed default passes to the first provider left, or to the preset id when none is.
    if (m_preferences.selectedProviderID() == m_provider.id) {
        // The keyring may not have answered the removal yet.
        QList<AIProvider> configured = m_preferences.configuredProviders();
        configured.removeIf([&](const AIProvider& provider) { return provider.id == m_provider.id; });
        m_preferences.setSelectedProviderID(configured.isEmpty() ? QStringLiteral("anthropic") : configured.first().id);
    }
    // Comes last, once the preferences are written, as a listener may drop the row.
    emit removed();
    return true;
}

void ProviderRowModel::loadModels()
{
    // Deleting the old context first means two fetches never compete to fill the list.
    delete m_loading;
    m_loading = new QObject(this);
    emit loadingChanged();
    Keychain::read(m_provider.keychainAccount(), m_loading, [this](std::optional<QString> key) { fetchWithKey(key); });
}

void ProviderRowModel::fetchWithKey(const std::optional<QString>& key)
{
    if (!m_loading) {
        m_loading = new QObject(this);
        emit loadingChanged();
    }
    QObject* context = m_loading;
    const AIClient client(m_provider, key);
    // The lambda keeps its own copy of the client, since the local one ends with this function
    // while redacted() is needed when the answer arrives. A failure leaves the models fetched
    // earlier in place.
    client.listModels(context, [this, context, client](const AIClient::ModelsResult& result) {
        if (result) {
            m_models = *result;
            emit modelChanged();
            if (!m_loadError.isEmpty()) {
                m_loadError.clear();
                emit loadErrorChanged();
            }
        } else {
            // The key never shows, even when a server echoes it back.
            m_loadError = QStringLiteral("Couldn't load models: ") + client.redacted(result.error().description());
            emit loadErrorChanged();
        }
        // Deletion is deferred because this callback runs on behalf of the context. The pointer is
        // cleared by hand, or loading() would stay true until the event loop deletes the object.
        context->deleteLater();
        m_loading = nullptr;
        emit loadingChanged();
    });
}
