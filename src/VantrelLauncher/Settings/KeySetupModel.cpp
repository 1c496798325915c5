/*
 * Takes a typed or pasted API key to a connected provider. setKey() leads to schedule(), which
 * picks the candidates and starts the debounce timer; verify() and tryNextCandidate() then ask one
 * candidate after another for its models. The first to answer goes through connectTo(), which
 * stores the key, to connected(), which writes the preferences. connectOllama() joins at
 * connectTo() without a key. Answers arrive later, so they are matched against m_generation, which
 * cancel() raises, and stale ones are dropped. m_check holds the key under test and has to last
 * until connected() has read it.
 */
#include "VantrelLauncher/Settings/KeySetupModel.h"

#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/KeyDetector.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "LauncherCore/Text/Graphemes.h"
#include "VantrelLauncher/Settings/KeyEntry.h"

#include <QDesktopServices>

namespace {

constexpr auto localRunnerID = "ollama";

// Marks the time spent inside an answer's callback.
class Answering {
public:
    // The earlier value is put back rather than false, so a nested callback does not clear the
    // flag while the outer one still runs. The flag must outlive this object.
    explicit Answering(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Answering() { m_flag = m_was; }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// Tells a provider refusing the request or key from other failures: 401 is a rejection, while 429
// or 500 is not and keeps its own error description.
bool isRejection(int status)
{
    return status == 400 || status == 401 || status == 403;
}

} // namespace

KeySetupModel::KeySetupModel(Preferences& preferences, Services services, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_services(std::move(services))
{
    m_debounce.setSingleShot(true);
    m_debounce.setTimerType(Qt::PreciseTimer);
    m_debounce.setInterval(debounce);
    QObject::connect(&m_debounce, &QTimer::timeout, this, &KeySetupModel::verify);
}

KeySetupModel::~KeySetupModel()
{
    cancel();
    delete m_attempt.data();
}

void KeySetupModel::setKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit keyChanged();
    // connected() empties the field through this method. Scheduling then would set the status to
    // idle and wipe the "Connected to" line.
    if (m_clearingAfterConnect) {
        m_clearingAfterConnect = false;
        return;
    }
    schedule();
}

QString KeySetupModel::statusLine() const
{
    switch (m_status.state) {
    case State::Checking:
        return QStringLiteral("Looks like ") + m_status.name + QStringLiteral(". Checking the key…");
    case State::Connected:
        return QStringLiteral("Connected to ") + m_status.name + QStringLiteral(" · using ") + m_status.model
               + QStringLiteral(".");
    case State::Failed:
        return m_status.message;
    case State::Idle:
        break;
    }
    return QStringLiteral("We detect the provider, check the key and pick a model. It stays in your keyring.");
}

QStringList KeySetupModel::worksWith()
{
    return { "Anthropic", "OpenAI", "Gemini", "OpenRouter", "Groq", "Mistral", "DeepSeek" };
}

QUrl KeySetupModel::freeKeyPage()
{
    return QUrl(QStringLiteral("https://aistudio.google.com/app/apikey"));
}

QString KeySetupModel::localRunnerSite()
{
    return QStringLiteral("https://ollama.com");
}

void KeySetupModel::connectOllama()
{
    const std::optional<AIProvider> runner = provider(QString::fromLatin1(localRunnerID));
    if (!runner)
        return;
    setStatus(Status::checking(runner->name));
    // Drops a pending key check too, and must come before the generation is copied, since it
    // raises the number.
    cancel();
    const quint64 generation = m_generation;
    AIClient(*runner, std::nullopt).listModels(newAttempt(), [this, generation, runner](const AIClient::ModelsResult& models) {
        const Answering answering(m_answering);
        if (generation != m_generation)
            return;
        if (!models) {
            setStatus(Status::failed(QStringLiteral("Couldn't reach Ollama on this computer. Install it from ")
                                     + localRunnerSite() + QStringLiteral(" and open it, then try again.")));
            return;
        }
        if (models->isEmpty()) {
            setStatus(Status::failed(
                QStringLiteral("Ollama is running but has no models. Run `ollama pull llama3.2` in Terminal first.")));
            return;
        }
        // Without a key there is no keyring write to wait for, so the connection is made before
        // this call returns.
        connectTo(*runner, std::nullopt, *models, generation, [this](std::optional<QString> failure) {
            if (failure)
                setStatus(Status::failed(*failure));
        });
    });
}

void KeySetupModel::pasteFromClipboard()
{
    // The clipboard may answer after the model is gone, which the QPointer detects. The text goes
    // through setKey() and so is checked like a typed key; no text leaves the field as it is.
    const auto apply = [self = QPointer(this)](std::optional<QString> text) {
        if (self && text)
            self->setKey(*text);
    };
    if (m_services.readClipboard)
        m_services.readClipboard(apply);
}

void KeySetupModel::openFreeKeyPage()
{
    if (m_services.openUrl)
        m_services.openUrl(freeKeyPage());
    else
        QDesktopServices::openUrl(freeKeyPage());
}

void KeySetupModel::reset()
{
    cancel();
    m_clearingAfterConnect = false;
    // The field is cleared directly rather than through setKey(), so no new check is scheduled.
    if (!m_key.isEmpty()) {
        m_key.clear();
        emit keyChanged();
    }
    setStatus({});
}

// The services hook replaces the whole list. Otherwise presets come before custom providers, so
// provider() finds the preset first if both have the same id.
QList<AIProvider> KeySetupModel::providers() const
{
    if (m_services.providers)
        return m_services.providers();
    return AIProvider::presets() + m_preferences.customProviders();
}

std::optional<AIProvider> KeySetupModel::provider(const QString& id) const
{
    for (const AIProvider& candidate : providers()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

// Runs on each change of the field and starts from cancel(), so typing restarts the delay and only
// the text left standing is sent to a provider.
void KeySetupModel::schedule()
{
    cancel();
    const QString trimmed = KeyEntry::trimmed(m_key);
    if (trimmed.isEmpty()) {
        setStatus({});
        return;
    }
    if (const std::optional<QString> problem = KeyEntry::problem(trimmed)) {
        setStatus(Status::failed(*problem));
        return;
    }
    // Keeps the trimmed key for the requests and the raw field text beside it, since the copied
    // text to be forgotten later may include the blanks.
    Check check { trimmed, m_key, {}, 0, {} };
    for (const QString& id : KeyDetector::candidates(trimmed)) {
        if (!KeyDetector::matchesFormat(trimmed, id))
            continue;
        if (const std::optional<AIProvider> candidate = provider(id))
            check.candidates.append(*candidate);
    }
    if (check.candidates.isEmpty()) {
        // Text this short may be a key still being typed, so it shows the idle line instead of an
        // error.
        if (Graphemes::count(trimmed) < minimumKeyCharacters)
            setStatus({});
        else
            setStatus(Status::failed(QStringLiteral("That doesn't look like an API key.")));
        return;
    }
    setStatus(Status::checking(check.candidates.first().name));
    m_check = std::move(check);
    m_debounce.start();
}

void KeySetupModel::cancel()
{
    m_debounce.stop();
    m_check.reset();
    // Answers already on their way hold the old number and are ignored when they arrive.
    ++m_generation;
    // Deleting the attempt aborts its request at once; from inside its own answer it has ended anyway.
    if (m_attempt && m_answering)
        m_attempt->deleteLater();
    else
        delete m_attempt.data();
    m_attempt.clear();
}

void KeySetupModel::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

// Each request gets its own object, so that cancel() can end it by deleting that object. The
// previous one goes through deleteLater() because tryNextCandidate() gets here from inside its
// answer.
QObject* KeySetupModel::newAttempt()
{
    if (m_attempt)
        m_attempt->deleteLater();
    m_attempt = new QObject(this);
    return m_attempt;
}

void KeySetupModel::verify()
{
    if (!m_check)
        return;
    QStringList names;
    for (const AIProvider& candidate : std::as_const(m_check->candidates))
        names.append(candidate.name);
    // Used if no candidate gives a more specific reason. With two of them named A and B it reads
    // "The key didn't work with A or B."
    m_check->message = QStringLiteral("The key didn't work with ") + names.join(QStringLiteral(" or ")) + QStringLiteral(".");
    tryNextCandidate(m_generation);
}

// Tries one candidate and calls itself again from the answer if that one fails. When the list is
// used up, the last message recorded in m_check becomes the status.
void KeySetupModel::tryNextCandidate(quint64 generation)
{
    if (generation != m_generation || !m_check)
        return;
    if (m_check->next >= m_check->candidates.size()) {
        setStatus(Status::failed(m_check->message));
        m_check.reset();
        return;
    }
    // The position advances before the request goes out, so the next call takes the following
    // candidate.
    const AIProvider candidate = m_check->candidates.at(m_check->next++);
    setStatus(Status::checking(candidate.name));
    const QString key = m_check->key;
    AIClient(candidate, key).listModels(newAttempt(), [this, generation, candidate, key](const AIClient::ModelsResult& models) {
        const Answering answering(m_answering);
        if (generation != m_generation || !m_check)
            return;
        if (models) {
            connectTo(candidate, key, *models, generation, [this, generation](std::optional<QString> failure) {
                if (generation != m_generation || !failure)
                    return;
                // The keyring refused a key its provider accepted: no other provider is asked.
                setStatus(Status::failed(*failure));
                m_check.reset();
            });
            return;
        }
        const AIClientError& error = models.error();
        const std::optional<AIError>& aiError = error.aiError();
        const bool rejected = aiError && aiError->kind() == AIError::Case::http && isRejection(aiError->status());
        // A rejection without a message keeps the text recorded before. A 400 moves on to the next
        // candidate even when the key carries this provider's prefix; 401 and 403 stop there.
        if (rejected) {
            if (!aiError->message().isEmpty())
                m_check->message = candidate.name + QStringLiteral(": ") + aiError->message();
            // The vendor whose prefix the key carries has refused it: it is nobody else's key.
            if (aiError->status() != 400 && KeyDetector::carriesOwnPrefix(key, candidate.id)) {
                setStatus(Status::failed(m_check->message));
                m_check.reset();
                return;
            }
        } else {
            m_check->message = error.description();
        }
        tryNextCandidate(generation);
    });
}

// Calls done with the error text if the keyring fails. If the write succeeds but the generation
// has moved on, neither connected() nor done runs, and the newer attempt's status stands.
void KeySetupModel::connectTo(const AIProvider& provider, const std::optional<QString>& key, const QStringList& models,
                              quint64 generation, std::function<void(std::optional<QString>)> done)
{
    if (!key)
        return connected(provider, key, models, std::move(done));
    // The keyring answers later; the key in the field may have changed by then.
    Keychain::write(*key, provider.keychainAccount(), this,
                    [this, provider, key, models, generation, done](std::expected<void, KeychainError> stored) {
                        if (!stored)
                            return done(stored.error().description());
                        if (generation == m_generation)
                            connected(provider, key, models, done);
                    });
}

void KeySetupModel::connected(const AIProvider& provider, const std::optional<QString>& key, const QStringList& models,
                              std::function<void(std::optional<QString>)> done)
{
    // Falls back to the provider's default model when none of the listed ones is preferred.
    const QString model = KeyDetector::preferredModel(models, provider.id).value_or(provider.defaultModel);
    Preferences::ModelMap chosen = m_preferences.modelByProvider();
    chosen.insert(provider.id, model);
    // The model is stored before the provider is selected, so code reacting to the new selection
    // finds its model in place.
    m_preferences.setModelByProvider(chosen);
    m_preferences.setSelectedProviderID(provider.id);
    setStatus(Status::connected(provider.name, model));

    if (key && m_check && m_services.forgetCopiedText) {
        // A key copied to be pasted here is a secret: its history row goes.
        m_services.forgetCopiedText(m_check->fieldText);
        // With " abc " in the field the copied text may have been either form, so "abc" is
        // forgotten as well.
        if (m_check->fieldText != m_check->key)
            m_services.forgetCopiedText(m_check->key);
    }
    m_check.reset();
    // setKey() returns early on an unchanged key and would leave the flag set, swallowing the
    // check of the next key; hence the test for an empty field.
    if (!m_key.isEmpty()) {
        m_clearingAfterConnect = true;
        setKey(QString());
    }
    done(std::nullopt);
}
