/*
 * Takes a new server from typed text to a stored provider. A change of address drops the lookup
 * under way; without a key a timer then asks for the models, with one the list waits for Check or
 * Add. Add stores a keyless server at once, while a keyed one passes through lookUpModels,
 * storeKeyAndAdd and addStored, each step started by the answer to the one before. m_adding spans
 * that chain and blocks a second Add; m_addAfterLookup marks the stretch in which dropping the
 * lookup also ends the Add.
 */
#include "VantrelLauncher/Settings/CustomProviderSheetModel.h"

#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/KeyDetector.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"

#include <QHostAddress>
#include <QUrl>
#include <QUuid>

namespace {

// Only 401 and 403 count as a refused key. After a 500 or a time-out, an Add with a model name
// still goes on.
bool isRefusal(const AIClientError& error)
{
    const std::optional<AIError>& aiError = error.aiError();
    return aiError && aiError->kind() == AIError::Case::http && (aiError->status() == 401 || aiError->status() == 403);
}

} // namespace

CustomProviderSheetModel::CustomProviderSheetModel(Preferences& preferences, Services services, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_services(std::move(services))
{
    // Each start() begins the pause again, so edits at 0 and 300 ms lead to one lookup at 700 ms.
    m_lookupTimer.setSingleShot(true);
    m_lookupTimer.setInterval(modelLookupPause);
    connect(&m_lookupTimer, &QTimer::timeout, this, [this] { lookUpModels(); });
    // The default address needs no key, so its models are looked up without any typing.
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

// The order decides which message the user sees: "example.com/v1" has no scheme and gives notURL,
// while "localhost:1234" parses with "localhost" as its scheme and gives notWeb.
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
    // The first eight characters of a UUID come before its first hyphen, so they are all
    // hexadecimal digits.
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

bool CustomProviderSheetModel::hasKey() const
{
    return !trimmedKey().isEmpty();
}

QString CustomProviderSheetModel::keyProblem() const
{
    // A key left over from before the switch was turned off raises no problem.
    if (!m_needsKey)
        return {};
    return KeyEntry::problem(trimmedKey()).value_or(QString());
}

// False during an Add, which also makes canAdd false and so stops a second press.
bool CustomProviderSheetModel::canCheck() const
{
    return !m_adding && checkURL(m_baseURL, m_needsKey) == URLCheck::ok
        && (!m_needsKey || (hasKey() && keyProblem().isEmpty()));
}

bool CustomProviderSheetModel::canAdd() const
{
    // A server that needs a key names its models when Add asks it; one without a key has been
    // asked already.
    return !m_name.isEmpty() && canCheck() && (m_needsKey || !m_model.isEmpty());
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
    // Without a key requirement the key is not sent, so a lookup under way stays valid.
    if (m_needsKey)
        scheduleLookup();
}

void CustomProviderSheetModel::checkServer()
{
    if (canCheck())
        lookUpModels();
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

// Also announces m_models, which has no signal of its own: code that changes the list has to call
// this afterwards, even when the text stays the same.
void CustomProviderSheetModel::setModelStatus(const QString& status)
{
    m_modelStatus = status;
    emit modelsChanged();
}

void CustomProviderSheetModel::setAdding(bool adding)
{
    if (adding == m_adding)
        return;
    m_adding = adding;
    emit changed();
}

// Ends an Add only while it waits for the lookup. Once the key is on its way to the keyring
// m_addAfterLookup is false, so m_adding stays set and the write's callback can finish.
void CustomProviderSheetModel::dropLookup()
{
    m_lookupTimer.stop();
    delete m_lookup;
    if (std::exchange(m_addAfterLookup, false))
        setAdding(false);
}

void CustomProviderSheetModel::scheduleLookup()
{
    // Whatever is under way answers for an address or key that no longer holds.
    dropLookup();
    if (!m_needsKey) {
        m_lookupTimer.start();
        return;
    }
    // The key waits for Check or Add; a list from before belongs to another address or key.
    if (!m_models.isEmpty()) {
        m_models.clear();
        emit changed();
    }
    setModelStatus(QString());
}

// Replaces any lookup under way and asks the server for its models; with After::add the answer
// also decides whether the Add goes on.
void CustomProviderSheetModel::lookUpModels(After after)
{
    dropLookup();
    // During an Add canCheck() is false because m_adding is set, so only a plain lookup may stop
    // here.
    if (!canCheck() && after == After::nothing) {
        m_models.clear();
        emit changed();
        setModelStatus(QString());
        return;
    }
    const AIProvider server { QStringLiteral("custom"), m_name, AIProvider::Kind::openAICompatible,
                              normalizedBaseURL(m_baseURL), m_needsKey, QString() };
    AIClient client(server, m_needsKey ? std::optional(trimmedKey()) : std::nullopt);
    client.setTransferTimeouts(AIClient::chatTransferTimeout, modelLookupTimeout);
    // The request hangs on this object and not on the sheet, so dropLookup can end it alone.
    m_lookup = new QObject(this);
    m_addAfterLookup = after == After::add;
    QObject* context = m_lookup;
    setModelStatus(after == After::add ? QStringLiteral("Checking the server…") : QStringLiteral("Looking for models…"));
    client.listModels(context, [this, context, client, after](const AIClient::ModelsResult& result) {
        context->deleteLater();
        // Cleared before the answer is handled, since from here on a dropped lookup must no longer
        // end the Add.
        m_addAfterLookup = false;
        const bool adding = after == After::add;
        if (result && !result->isEmpty()) {
            // With "x" typed and only "a" and "b" listed, an Add keeps "x", while a plain lookup
            // replaces it with the preferred model, or "a" when there is none.
            m_models = *result;
            // A model typed before Add stays what the user asked for.
            if (!m_models.contains(m_model) && !(adding && !m_model.isEmpty()))
                m_model = KeyDetector::preferredModel(m_models, QString()).value_or(m_models.first());
            emit changed();
            setModelStatus(QString());
        } else {
            m_models.clear();
            emit changed();
            setModelStatus(result ? QStringLiteral("The server lists no models; type the model's name.")
                                  : QStringLiteral("Couldn't load models: ") + client.redacted(result.error().description()));
        }
        if (!adding)
            return;
        // A server that refuses the key, or names no model to use, is not added.
        if ((!result && isRefusal(result.error())) || m_model.isEmpty()) {
            setAdding(false);
            return;
        }
        // The id is made only now, so a refused attempt uses none up. The key requirement is true
        // because only a keyed server gets here.
        storeKeyAndAdd(AIProvider { newProviderID(), m_name, AIProvider::Kind::openAICompatible,
                                    normalizedBaseURL(m_baseURL), true, QString() });
    });
}

// True means that the Add has begun, not that the server is stored: for a keyed one, success
// arrives as done and a failed keyring write as addProblem.
bool CustomProviderSheetModel::add()
{
    if (!canAdd())
        return false;
    if (!m_addProblem.isEmpty()) {
        m_addProblem.clear();
        emit addProblemChanged();
    }
    if (!m_needsKey) {
        addStored({ newProviderID(), m_name, AIProvider::Kind::openAICompatible, normalizedBaseURL(m_baseURL), false,
                    QString() });
        return true;
    }
    // Set before the lookup, so that the answer finds an Add to end or continue.
    setAdding(true);
    lookUpModels(After::add);
    return true;
}

// The key is written before the provider, so a failed write leaves no server in the preferences
// without its key.
void CustomProviderSheetModel::storeKeyAndAdd(const AIProvider& provider)
{
    Keychain::write(trimmedKey(), provider.keychainAccount(), this, [this, provider](std::expected<void, KeychainError> stored) {
        if (!m_adding) {
            // Cancelled meanwhile: the key of a server that was never added does not stay.
            if (stored)
                Keychain::erase(provider.keychainAccount());
            return;
        }
        setAdding(false);
        if (!stored) {
            m_addProblem = QStringLiteral("Couldn't store the key in your keyring: ") + stored.error().description();
            emit addProblemChanged();
            return;
        }
        addStored(provider);
    });
}

// The last step of both ways to add. The server joins the preferences before configuredProviders()
// is read, since otherwise the new server could not be found there and selected.
void CustomProviderSheetModel::addStored(const AIProvider& provider)
{
    const QString id = provider.id;
    dropLookup();
    m_preferences.setCustomProviders(m_preferences.customProviders() << provider);
    Preferences::ModelMap models = m_preferences.modelByProvider();
    models.insert(id, m_model);
    m_preferences.setModelByProvider(models);
    // As when a key is connected: a new server that can answer is used while the selected
    // provider cannot.
    const QList<AIProvider> configured = m_preferences.configuredProviders();
    if (!configured.contains(m_preferences.selectedProvider()) && configured.contains(provider))
        m_preferences.setSelectedProviderID(id);
    if (provider.needsKey && m_services.forgetCopiedText) {
        // A key copied to be pasted here is a secret: its history row goes.
        m_services.forgetCopiedText(m_key);
        // The copied text may have had characters around the key that trimming removes, so both
        // forms are forgotten when they differ.
        if (m_key != trimmedKey())
            m_services.forgetCopiedText(trimmedKey());
    }
    emit done(id);
}

// Clearing m_adding also tells a keyring write still under way to erase its key instead of adding
// the server.
void CustomProviderSheetModel::cancel()
{
    dropLookup();
    setAdding(false);
    emit done(QString());
}
