/*
 * Runs one conversation from question to saved answer. send() and regenerate() prepare the turns;
 * stream() copies them into a request, appends an empty assistant turn and asks for the key, and
 * its overload then opens the network stream whose chunks grow that last turn. finish() and fail()
 * both end the answer and save the chat. Callbacks keep the value m_generation had when their
 * answer began and do nothing once it has moved on. Chats that could not be written wait in
 * m_unsaved for the next save or the destructor. runSilently() shares only the settings, key
 * source and session, and leaves turns and history alone.
 */
#include "LauncherCore/AI/AIChatModel.h"

#include "LauncherCore/AI/AIAgent.h"
#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/AIStream.h"
#include "LauncherCore/AI/AISelection.h"
#include "LauncherCore/Storage/Keychain.h"
#include "LauncherCore/Storage/LauncherPaths.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <algorithm>

Q_LOGGING_CATEGORY(aiLog, "com.vantrel.launcher.ai")

namespace {

// The question sent when a context is attached but nothing was typed.
const QString& defaultContextQuestion()
{
    static const QString question = QStringLiteral("Explain this.");
    return question;
}

} // namespace

AIChatModel::AIChatModel(AISelection& settings, QObject* parent)
    : AIChatModel(settings, LauncherPaths::root() + QStringLiteral("/Chats"), parent)
{
}

AIChatModel::AIChatModel(AISelection& settings, const QString& historyFolder, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_history(historyFolder),
      m_keyRead(&Keychain::read),
      m_conversationID(QUuid::createUuid())
{
}

// A running answer belongs to this chat; it stops with it (its stream is a child).
AIChatModel::~AIChatModel()
{
    // The last chance for chats whose save failed.
    if (!m_unsaved.isEmpty() && !saveUnsaved())
        qCWarning(aiLog, "%lld chats could not be saved", qlonglong(m_unsaved.size()));
}

void AIChatModel::setKeyLookup(KeyLookup lookup)
{
    // Wraps a lookup that answers at once in the callback form. Here `done` runs before m_keyRead
    // returns, so stream() must have its state complete before it asks for the key.
    m_keyRead = [lookup = std::move(lookup)](const QString& account, const QObject*,
                                             std::function<void(std::optional<QString>)> done) { done(lookup(account)); };
}

void AIChatModel::setKeyRead(KeyRead read)
{
    m_keyRead = std::move(read);
}

void AIChatModel::setSession(QNetworkAccessManager* session)
{
    // Held as a QPointer: if the session is destroyed elsewhere it reads as null, and later
    // answers use the shared one.
    m_session = session;
}

void AIChatModel::setSelection(const std::optional<QString>& selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void AIChatModel::setAttachments(const QList<QByteArray>& attachments)
{
    if (m_attachments == attachments)
        return;
    m_attachments = attachments;
    emit attachmentsChanged();
}

void AIChatModel::setPendingContext(const std::optional<QString>& context)
{
    if (m_pendingContext == context)
        return;
    m_pendingContext = context;
    emit pendingContextChanged();
}

void AIChatModel::setProviderOverride(const std::optional<ProviderOverride>& providerOverride)
{
    m_providerOverride = providerOverride;
}

void AIChatModel::setStreaming(bool streaming)
{
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    emit isStreamingChanged();
}

void AIChatModel::setError(const std::optional<QString>& error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void AIChatModel::setConversationID(const QUuid& id)
{
    if (m_conversationID == id)
        return;
    m_conversationID = id;
    emit conversationIDChanged();
}

void AIChatModel::setTurns(QList<Turn> turns)
{
    // Emits even when the list is unchanged, so newChat() tests for an empty chat itself.
    m_turns = std::move(turns);
    emit turnsChanged();
}

void AIChatModel::send(const QString& text, const std::optional<QString>& display)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && m_attachments.isEmpty() && !m_pendingContext)
        return;
    // Returns before anything is consumed, so the attachments and the pending context stay for the
    // next try.
    if (m_isStreaming)
        return;
    setError(std::nullopt);

    Turn turn { QUuid::createUuid(), AIMessage::Role::user, trimmed, display, m_attachments };
    if (m_pendingContext) {
        const QString question = trimmed.isEmpty() ? defaultContextQuestion() : trimmed;
        // With the text "Why?" and the context "abc", the model gets "Why?", a blank line and
        // "abc" between the context tags, while the bubble and the title show only "Why?".
        turn.text = question + QStringLiteral("\n\n<context>\n") + *m_pendingContext + QStringLiteral("\n</context>");
        turn.display = display.value_or(question);
        // A context goes with one question only; the turn has its own copy by now.
        setPendingContext(std::nullopt);
    }
    m_turns.append(turn);
    emit turnsChanged();
    setAttachments({});
    stream();
}

void AIChatModel::regenerate()
{
    if (m_isStreaming)
        return;
    const auto lastUser = std::find_if(m_turns.crbegin(), m_turns.crend(), [](const Turn& turn) { return turn.isUser(); });
    if (lastUser == m_turns.crend())
        return;
    // The distance to the reverse end is the question's index plus one. For question, answer,
    // question, answer it is 3, so only the last answer is dropped. If the question is already the
    // last turn, nothing is cut.
    const qsizetype keep = std::distance(lastUser, m_turns.crend());
    if (keep < m_turns.size()) {
        m_turns.resize(keep);
        emit turnsChanged();
    }
    setError(std::nullopt);
    stream();
}

QList<AIMessage> AIChatModel::messages() const
{
    QList<AIMessage> result;
    result.reserve(m_turns.size());
    // Takes the sent text, not `display`, so a context attached to an earlier question stays part
    // of later requests and of the saved chat.
    for (const Turn& turn : m_turns)
        result.append(AIMessage { turn.role, turn.text, turn.images });
    return result;
}

void AIChatModel::stream()
{
    // Built before the placeholder exists, so the placeholder is never sent.
    const QList<AIMessage> request = messages();
    m_turns.append(Turn { QUuid::createUuid(), AIMessage::Role::assistant, {}, std::nullopt, {} });
    emit turnsChanged();

    const AIAgent agent = m_settings.selectedAgent();
    // An override replaces provider and model as a pair; neither is mixed with the agent's own.
    const ProviderOverride choice = m_providerOverride.value_or(ProviderOverride { agent.providerID, agent.model });
    const AISelection::ResolvedModel resolved = m_settings.resolve(choice.id, choice.model);
    // fail() also takes the placeholder off again and saves the question.
    if (resolved.model.isEmpty())
        return fail(QStringLiteral("Pick a model for ") + resolved.provider.name + QStringLiteral(" in Settings → AI."));

    // Set before the key is read, so that a second send() is refused and cancel() takes effect
    // while the key is still awaited and m_stream is null.
    setStreaming(true);
    const quint64 generation = ++m_generation;
    // The keyring answers later; the chat may have moved on by then.
    m_keyRead(resolved.provider.keychainAccount(), this,
              [this, generation, provider = resolved.provider, model = resolved.model, instructions = agent.instructions,
               request](std::optional<QString> key) {
                  if (generation == m_generation)
                      stream(provider, model, instructions, request, key);
              });
}

void AIChatModel::stream(const AIProvider& provider, const QString& model, const QString& instructions,
                         const QList<AIMessage>& request, const std::optional<QString>& key)
{
    // The caller has just checked the generation, so this is the current answer's number, kept for
    // the signals below.
    const quint64 generation = m_generation;
    const AIClient client(provider, key, m_session ? m_session.data() : AIClient::sharedSession());
    AIStream* stream = client.stream(model, instructions, request, this);
    m_stream = stream;
    connect(stream, &AIStream::chunk, this, [this, generation](const QString& text) {
        // Text may only be added to an assistant turn at the end of the list, never to a question.
        if (generation != m_generation || m_turns.isEmpty() || m_turns.last().isUser())
            return;
        m_turns.last().text += text;
        emit turnsChanged();
    });
    connect(stream, &AIStream::finished, this, [this, generation] {
        if (generation == m_generation)
            finish();
    });
    connect(stream, &AIStream::failed, this, [this, generation](const AIClientError& error) {
        if (generation == m_generation)
            fail(error.description());
    });
}

void AIChatModel::endAnswer()
{
    stopStream();
    setStreaming(false);
    // Text that did arrive is kept. An untouched placeholder goes, or an empty answer would be
    // saved and sent along with the next question.
    if (!m_turns.isEmpty() && !m_turns.last().isUser() && m_turns.last().text.isEmpty()) {
        m_turns.removeLast();
        emit turnsChanged();
    }
}

void AIChatModel::finish()
{
    endAnswer();
    save();
}

void AIChatModel::fail(const QString& message)
{
    endAnswer();
    // Set before save(), because saveUnsaved() appends its own notice to the error already there.
    setError(message);
    qCInfo(aiLog, "Answer failed: %s", qUtf8Printable(message));
    save();
}

void AIChatModel::stopStream()
{
    if (!m_stream)
        return;
    AIStream* stream = m_stream;
    // Cleared first, so a call that gets back here during cancel() returns at once.
    m_stream = nullptr;
    stream->cancel();
    // This can run inside the stream's own finished or failed signal, where deleting it directly
    // would destroy the sender while it emits.
    stream->deleteLater();
}

void AIChatModel::cancel()
{
    // While the key is awaited only the flag is set, as there is no stream yet.
    if (!m_isStreaming && !m_stream)
        return;
    // Whatever the old answer still has in flight is no longer this chat's.
    ++m_generation;
    // Ending here, not later, saves the stopped answer under its own conversation before a
    // caller resets the chat or opens another one.
    finish();
}

void AIChatModel::save()
{
    const auto firstUser = std::find_if(m_turns.cbegin(), m_turns.cend(), [](const Turn& turn) { return turn.isUser(); });
    // The title comes from the first question, so a chat without one is not saved.
    if (firstUser == m_turns.cend())
        return;
    const AIConversation conversation {
        m_conversationID,
        AIConversation::titleFor(firstUser->display.value_or(firstUser->text)),
        m_settings.selectedAgent().id,
        messages(),
        QDateTime::currentDateTimeUtc(),
    };
    // Keyed by conversation, so a newer state replaces an older one that is still waiting.
    m_unsaved.insert(conversation.id, conversation);
    saveUnsaved();
}

bool AIChatModel::saveUnsaved()
{
    std::optional<QString> failure;
    // One failure does not stop the others: written chats are erased, failed ones stay, and the
    // last failure is the one reported.
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();) {
        const auto saved = m_history.save(it.value());
        if (saved) {
            it = m_unsaved.erase(it);
            continue;
        }
        failure = saved.error();
        ++it;
    }
    if (!failure)
        return true;
    qCWarning(aiLog, "%s", qUtf8Printable(*failure));
    // Shown in the chat, after the answer's own error if it has one.
    const QString notice = *failure + QStringLiteral(". The chat is kept and saved again after the next answer.");
    // Keeps the same notice from piling up when saving fails again for the same reason.
    if (m_error && m_error->contains(notice))
        return false;
    setError(m_error ? *m_error + QLatin1Char('\n') + notice : notice);
    return false;
}

void AIChatModel::open(const AIConversation& conversation)
{
    cancel();
    // Comes after cancel(), whose save may have set a notice about the chat being left; that chat
    // still waits in m_unsaved.
    setError(std::nullopt);
    setSelection(std::nullopt);
    m_providerOverride.reset();
    setAttachments({});
    setConversationID(conversation.id);
    const QList<AIAgent> agents = m_settings.agents();
    // If the agent of the saved chat no longer exists, the current selection stays.
    if (std::any_of(agents.cbegin(), agents.cend(), [&](const AIAgent& agent) { return agent.id == conversation.agentID; }))
        m_settings.setSelectedAgentID(conversation.agentID);
    QList<Turn> turns;
    turns.reserve(conversation.messages.size());
    for (const AIMessage& message : conversation.messages)
        turns.append(Turn { QUuid::createUuid(), message.role, message.text, std::nullopt, message.images });
    setTurns(std::move(turns));
}

void AIChatModel::newChat()
{
    cancel();
    if (!m_turns.isEmpty())
        setTurns({});
    setError(std::nullopt);
    setAttachments({});
    setPendingContext(std::nullopt);
    // With a new id, the next save does not replace the chat just left.
    setConversationID(QUuid::createUuid());
    setSelection(std::nullopt);
    m_providerOverride.reset();
}

std::optional<QString> AIChatModel::lastAnswer() const
{
    // During an answer this finds the turn being filled, so the text may be partial or empty.
    const auto last = std::find_if(m_turns.crbegin(), m_turns.crend(), [](const Turn& turn) { return !turn.isUser(); });
    if (last == m_turns.crend())
        return std::nullopt;
    return last->text;
}

void AIChatModel::runSilently(const AICommand& command, const QString& text,
                              std::function<void(const SilentResult&)> done)
{
    const AISelection::ResolvedModel resolved = m_settings.resolve(command.providerID, command.model);
    // The message is built now and provider and model are copied, so neither `command` nor `text`
    // has to outlive this call.
    m_keyRead(resolved.provider.keychainAccount(), this,
              [this, provider = resolved.provider, model = resolved.model, message = command.message(text),
               done](std::optional<QString> key) { runSilently(provider, model, message, key, done); });
}

void AIChatModel::runSilently(const AIProvider& provider, const QString& model, const QString& message,
                              const std::optional<QString>& key, std::function<void(const SilentResult&)> done)
{
    const AIClient client(provider, key, m_session ? m_session.data() : AIClient::sharedSession());
    AIStream* stream = client.stream(model, AIAgent::general().instructions,
                                     { AIMessage { AIMessage::Role::user, message, {} } }, this);
    // Shared by the chunk and finished handlers, and freed when their connections go with the
    // stream.
    auto answer = std::make_shared<QString>();
    connect(stream, &AIStream::chunk, stream, [answer](const QString& chunk) { *answer += chunk; });
    connect(stream, &AIStream::finished, stream, [stream, answer, done] {
        stream->deleteLater();
        // Trimmed only once whole, since spaces at chunk edges belong to the text: "Hello" and "
        // world" must give "Hello world".
        done(answer->trimmed());
    });
    connect(stream, &AIStream::failed, stream, [stream, done](const AIClientError& error) {
        stream->deleteLater();
        // Whatever text arrived before the failure is dropped; the caller gets the error alone.
        done(std::unexpected(error));
    });
}
