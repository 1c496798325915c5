#include "VantrelLauncher/Settings/CustomProviderSheetModel.h"

#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/KeyDetector.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"

#include <QHostAddress>
#include <QUrl>
#include <QUuid>

CustomProviderSheetModel::CustomProviderSheetModel(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    m_lookupTimer.setSingleShot(true);
    m_lookupTimer.setInterval(modelLookupPause);
    connect(&m_lookupTimer, &QTimer::timeout, this, &CustomProviderSheetModel::lookUpModels);
    scheduleLookup();
}

QString CustomProviderSheetModel::normalizedBaseURL(const QString& typed)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(typed[start]))
        ++start;
    while (end > start && blank(typed[end - 1]))
        --end;
    while (start < end && typed[start] == u'/')
        ++start;
    while (end > start && typed[end - 1] == u'/')
        --end;
    return typed.mid(start, end - start);
}

bool CustomProviderSheetModel::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

CustomProviderSheetModel::URLCheck CustomProviderSheetModel::checkURL(const QString& typed, bool needsKey)
{
    const QUrl asTyped(typed, QUrl::StrictMode);
    if (!asTyped.isValid() || asTyped.scheme().isEmpty())
        return URLCheck::notURL;
    const QUrl stored(normalizedBaseURL(typed), QUrl::StrictMode);
    const QString scheme = stored.scheme().toLower();
    if (!stored.isValid() || (scheme != u"http" && scheme != u"https"))
        return URLCheck::notWeb;
    if (stored.host().isEmpty())
        return URLCheck::notURL;
    if (needsKey && scheme == u"http" && !isLoopbackHost(stored.host()))
        return URLCheck::needsHTTPS;
    return URLCheck::ok;
}

QString CustomProviderSheetModel::newProviderID()
{
    return QStringLiteral("custom-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

QString CustomProviderSheetModel::urlProblem() const
{
    switch (checkURL(m_baseURL, m_needsKey)) {
    case URLCheck::ok:
        return {};
    case URLCheck::notURL:
        return QStringLiteral("Enter the server's address, such as http://localhost:1234/v1.");
    case URLCheck::notWeb:
        return QStringLiteral("The address must start with http:// or https://.");
    case URLCheck::needsHTTPS:
        return QStringLiteral("A server that needs a key must use https://, unless it runs on this computer.");
    }
    return {};
}

bool CustomProviderSheetModel::canAdd() const
{
    return !m_name.isEmpty() && checkURL(m_baseURL, m_needsKey) == URLCheck::ok && (!m_needsKey || hasKey())
        && !m_model.isEmpty();
}

void CustomProviderSheetModel::setName(const QString& value)
{
    if (value == m_name)
        return;
    m_name = value;
    emit changed();
}

void CustomProviderSheetModel::setBaseURL(const QString& value)
{
    if (value == m_baseURL)
        return;
    m_baseURL = value;
    emit changed();
    scheduleLookup();
}

void CustomProviderSheetModel::setNeedsKey(bool value)
{
    if (value == m_needsKey)
        return;
    m_needsKey = value;
    emit changed();
    scheduleLookup();
}

void CustomProviderSheetModel::setApiKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit changed();
    if (m_needsKey)
        scheduleLookup();
}

void CustomProviderSheetModel::setModel(const QString& value)
{
    if (value == m_model)
        return;
    m_model = value;
    emit changed();
}

void CustomProviderSheetModel::chooseModel(int index)
{
    if (index >= 0 && index < m_models.size())
        setModel(m_models[index]);
}

void CustomProviderSheetModel::setModelStatus(const QString& status)
{
    m_modelStatus = status;
    emit modelsChanged();
}

void CustomProviderSheetModel::scheduleLookup()
{
    // Whatever is under way answers for an address or key that no longer holds.
    delete m_lookup;
    m_lookupTimer.start();
}

void CustomProviderSheetModel::lookUpModels()
{
    if (checkURL(m_baseURL, m_needsKey) != URLCheck::ok || (m_needsKey && !hasKey())) {
        m_models.clear();
        setModelStatus(QString());
        return;
    }
    const AIProvider server { QStringLiteral("custom"), m_name, AIProvider::Kind::openAICompatible,
                              normalizedBaseURL(m_baseURL), m_needsKey, QString() };
    AIClient client(server, m_needsKey ? std::optional(m_key) : std::nullopt);
    client.setTransferTimeouts(AIClient::chatTransferTimeout, modelLookupTimeout);
    m_lookup = new QObject(this);
    QObject* context = m_lookup;
    setModelStatus(QStringLiteral("Looking for models…"));
    client.listModels(context, [this, context, client](const AIClient::ModelsResult& result) {
        context->deleteLater();
        if (result && !result->isEmpty()) {
            m_models = *result;
            if (!m_models.contains(m_model))
                m_model = KeyDetector::preferredModel(m_models, QString()).value_or(m_models.first());
            emit changed();
            setModelStatus(QString());
        } else {
            m_models.clear();
            emit changed();
            setModelStatus(result ? QStringLiteral("The server lists no models; type the model's name.")
                                  : QStringLiteral("Couldn't load models: ") + client.redacted(result.error().description()));
        }
    });
}

bool CustomProviderSheetModel::add()
{
    if (!canAdd() || m_adding)
        return false;
    const QString id = newProviderID();
    const AIProvider provider { id, m_name, AIProvider::Kind::openAICompatible, normalizedBaseURL(m_baseURL), m_needsKey,
                                QString() };
    if (!m_needsKey) {
        addStored(provider);
        return true;
    }
    m_adding = true;
    Keychain::write(m_key.trimmed(), provider.keychainAccount(), this, [this, provider](std::expected<void, KeychainError> stored) {
        if (!m_adding) {
            // Cancelled meanwhile: the key of a server that was never added does not stay.
            if (stored)
                Keychain::erase(provider.keychainAccount());
            return;
        }
        m_adding = false;
        if (!stored) {
            m_addProblem = QStringLiteral("Couldn't store the key in your keyring: ") + stored.error().description();
            emit addProblemChanged();
            return;
        }
        addStored(provider);
    });
    return true;
}

void CustomProviderSheetModel::addStored(const AIProvider& provider)
{
    const QString id = provider.id;
    delete m_lookup;
    m_lookupTimer.stop();
    m_preferences.setCustomProviders(m_preferences.customProviders() << provider);
    Preferences::ModelMap models = m_preferences.modelByProvider();
    models.insert(id, m_model);
    m_preferences.setModelByProvider(models);
    emit done(id);
}

void CustomProviderSheetModel::cancel()
{
    m_adding = false;
    delete m_lookup;
    m_lookupTimer.stop();
    emit done(QString());
}
