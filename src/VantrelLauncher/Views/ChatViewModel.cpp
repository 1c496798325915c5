/*
 * Gathers what the chat view shows around its turns from two sources, an AIChatModel and the
 * Preferences, either of which may be absent. connectSources() routes their signals into one
 * changed() signal, after which the view reads the getters again. Most getters compute their
 * answer on the spot, but the provider list and the missing-key state are cached by refreshKeys(),
 * which runs queued after such a change or when the keyring reports one. User actions go back to
 * the chat or the preferences, not into this class.
 */
#include "VantrelLauncher/Views/ChatViewModel.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Preferences/KeyLabel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Storage/Keychain.h"

namespace {

// Holds the key lookup shared by every ChatViewModel, the keyring by default. It is returned by
// reference so that setKeyCheck() can replace it in place.
ChatViewModel::KeyCheck& keyCheck()
{
    static ChatViewModel::KeyCheck check = [](const QString& account) { return Keychain::hasKey(account); };
    return check;
}

} // namespace

ChatViewModel::ChatViewModel(QObject* parent) : QObject(parent), m_turns(new ChatTurnListModel(this))
{
    // Whether a key is there is known once the keyring has answered.
    connect(&Keychain::notifier(), &Keychain::Notifier::changed, this, &ChatViewModel::scheduleKeyRefresh);
}

// Takes effect at the next refreshKeys(); the cached key state is not recomputed here.
void ChatViewModel::setKeyCheck(KeyCheck check)
{
    keyCheck() = std::move(check);
}

void ChatViewModel::setChat(AIChatModel* chat)
{
    if (chat == m_chat)
        return;
    m_chat = chat;
    // The list model switches first, so its rows are those of the new chat by the time
    // connectSources() emits chatChanged().
    m_turns->setChat(chat);
    connectSources();
}

void ChatViewModel::setPreferences(Preferences* preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    connectSources();
}

void ChatViewModel::connectSources()
{
    // Cuts just the recorded connections to the two sources. The constructor's keyring connection
    // is not in the list and stays for the object's whole life.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    const auto notify = [this] {
        // Remembered before the signal goes out, as the state the next turnsChanged is compared
        // with.
        m_hadNoTurns = !m_chat || m_chat->turns().isEmpty();
        emit changed();
        scheduleKeyRefresh();
    };
    if (m_chat) {
        // Of the turns only whether there are any shows here: a growing answer, which changes
        // the turns at every chunk, changes nothing else of this view.
        const auto turnsChanged = [this, notify] {
            // The first turn of an empty chat makes this false against true and notifies; the
            // chunks that follow compare false with false and stay silent.
            if (m_chat->turns().isEmpty() != m_hadNoTurns)
                notify();
        };
        m_connections << connect(m_chat, &AIChatModel::turnsChanged, this, turnsChanged)
                      << connect(m_chat, &AIChatModel::errorChanged, this, notify)
                      << connect(m_chat, &AIChatModel::attachmentsChanged, this, notify)
                      << connect(m_chat, &AIChatModel::pendingContextChanged, this, notify)
                      << connect(m_chat, &AIChatModel::conversationIDChanged, this, notify)
                      << connect(m_chat, &AIChatModel::isStreamingChanged, this, notify);
    }
    if (m_preferences) {
        m_connections << connect(m_preferences, &Preferences::agentsChanged, this, notify)
                      << connect(m_preferences, &Preferences::selectedAgentIDChanged, this, notify)
                      << connect(m_preferences, &Preferences::selectedProviderIDChanged, this, notify)
                      << connect(m_preferences, &Preferences::modelByProviderChanged, this, notify)
                      << connect(m_preferences, &Preferences::customProvidersChanged, this, notify);
    }
    // Announced even when a source became null, so the view drops the old values. The notify()
    // call also gives m_hadNoTurns its starting value for the new chat.
    emit chatChanged();
    notify();
}

// Merges a burst of signals into one refresh: the first call queues refreshKeys() on the event
// loop, and further calls return until it has started.
void ChatViewModel::scheduleKeyRefresh()
{
    if (m_keyRefreshPending)
        return;
    m_keyRefreshPending = true;
    QMetaObject::invokeMethod(this, &ChatViewModel::refreshKeys, Qt::QueuedConnection);
}

void ChatViewModel::refreshKeys()
{
    // Cleared before the work, so a change reported while the keys are being looked up queues
    // another refresh instead of being lost.
    m_keyRefreshPending = false;
    QVariantList providers;
    bool needsKey = false;
    QString message;
    if (m_preferences) {
        const auto resolved = current();
        const QString currentID = resolved ? resolved->first.id : QString();
        for (const AIProvider& provider : m_preferences->configuredProviders()) {
            providers.append(QVariantMap { { QStringLiteral("id"), provider.id },
                                           { QStringLiteral("title"), provider.name + QStringLiteral(" · ") + m_preferences->model(provider) },
                                           { QStringLiteral("selected"), provider.id == currentID } });
        }
        if (resolved) {
            // The keyring is asked only for a provider that needs a key, and only for the current
            // one. The message is filled in either way; needsKey() says whether it applies.
            needsKey = resolved->first.needsKey && !keyCheck()(resolved->first.keychainAccount());
            message = QStringLiteral("Add your ") + resolved->first.name + QStringLiteral(" API key to start.");
        }
    }
    // Stops here when nothing differs, so a refresh that finds the same state does not make the
    // view read everything again.
    if (providers == m_providers && needsKey == m_needsKey && message == m_needsKeyMessage)
        return;
    m_providers = providers;
    m_needsKey = needsKey;
    m_needsKeyMessage = message;
    // Emits directly instead of going through the notify lambda, which would queue yet another
    // refresh.
    emit changed();
}

// Yields the provider and model in effect. An override set on the chat wins over the selected
// agent's own pair, and both go through Preferences::resolve(). The result is empty only without
// preferences.
std::optional<std::pair<AIProvider, QString>> ChatViewModel::current() const
{
    if (!m_preferences)
        return std::nullopt;
    const AIAgent agent = m_preferences->selectedAgent();
    const std::optional<AIChatModel::ProviderOverride> chosen = m_chat ? m_chat->providerOverride() : std::nullopt;
    const Preferences::ResolvedModel resolved = chosen ? m_preferences->resolve(chosen->id, chosen->model)
                                                       : m_preferences->resolve(agent.providerID, agent.model);
    return std::pair { resolved.provider, resolved.model };
}

QString ChatViewModel::agentName() const
{
    return m_preferences ? m_preferences->selectedAgent().name : QString();
}

QString ChatViewModel::agentIcon() const
{
    return m_preferences ? m_preferences->selectedAgent().icon : QString();
}

QVariantList ChatViewModel::agents() const
{
    QVariantList list;
    if (!m_preferences)
        return list;
    const QString selected = m_preferences->selectedAgent().id;
    for (const AIAgent& agent : m_preferences->agents()) {
        list.append(QVariantMap { { QStringLiteral("id"), agent.id },
                                  { QStringLiteral("name"), agent.name },
                                  { QStringLiteral("icon"), agent.icon },
                                  { QStringLiteral("selected"), agent.id == selected } });
    }
    return list;
}

QString ChatViewModel::modelLabel() const
{
    const auto resolved = current();
    const QString model = resolved ? resolved->second : QString();
    return model.isEmpty() ? QStringLiteral("No model") : model;
}

// Returns the list from the last refreshKeys(), so reading it costs no lookup; it can trail a
// change until the queued refresh has run.
QVariantList ChatViewModel::providers() const
{
    return m_providers;
}

bool ChatViewModel::needsKey() const
{
    return m_needsKey;
}

QString ChatViewModel::needsKeyMessage() const
{
    return m_needsKeyMessage;
}

QString ChatViewModel::emptyHint() const
{
    const auto label = [](QKeyCombination keys) { return KeyLabel::text(keys, KeyLabel::Place::panel); };
    return QStringLiteral("Ask ") + agentName() + QStringLiteral(" anything. ") + label(PanelKeys::returnKey)
        + QStringLiteral(" send · ") + label(PanelKeys::commandShift(Qt::Key_S)) + QStringLiteral(" attach screen · ")
        + label(PanelKeys::command(Qt::Key_Y)) + QStringLiteral(" history · ") + label(PanelKeys::command(Qt::Key_N))
        + QStringLiteral(" new chat");
}

bool ChatViewModel::isEmpty() const
{
    // An error counts as content, so a chat that has no turns but did fail is not reported as
    // empty.
    return !m_chat || (m_chat->turns().isEmpty() && !m_chat->error());
}

QVariantList ChatViewModel::attachments() const
{
    QVariantList list;
    if (!m_chat)
        return list;
    const QList<QByteArray>& images = m_chat->attachments();
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QStringList source = ChatTurnListModel::imageSources({ images[i] }, 1);
        // The index is the picture's place in the chat's full list, because removeAttachment()
        // takes that one. With three attachments of which the second cannot be read, the entries
        // carry 0 and 2, not 0 and 1.
        if (!source.isEmpty())
            list.append(QVariantMap { { QStringLiteral("index"), int(i) }, { QStringLiteral("source"), source.first() } });
    }
    return list;
}

QString ChatViewModel::contextChip() const
{
    if (!m_chat || !m_chat->pendingContext())
        return {};
    // Cut first, then line breaks become spaces one for one, so the length stays within
    // contextChipLength and the chip is free of newlines.
    QString text = m_chat->pendingContext()->left(contextChipLength);
    text.replace(u'\n', u' ');
    return text;
}

bool ChatViewModel::showsAttachmentBar() const
{
    return m_chat && (!m_chat->attachments().isEmpty() || m_chat->pendingContext());
}

QString ChatViewModel::error() const
{
    // No error and an error with empty text both read as an empty string here.
    return m_chat ? m_chat->error().value_or(QString()) : QString();
}

void ChatViewModel::selectAgent(const QString& id)
{
    // Only the preference is written. The view hears of it through selectedAgentIDChanged, which
    // connectSources() has tied to changed().
    if (m_preferences)
        m_preferences->setSelectedAgentID(id);
}

void ChatViewModel::selectProvider(const QString& id)
{
    if (m_preferences)
        m_preferences->setSelectedProviderID(id);
}

void ChatViewModel::removeAttachment(int index)
{
    // The index comes from a list the view read earlier, and the attachments may have changed
    // since, so one out of range is ignored.
    if (!m_chat || index < 0 || index >= m_chat->attachments().size())
        return;
    // Edits a copy and hands the whole list back through the setter, leaving the chat's own list
    // to the chat.
    QList<QByteArray> images = m_chat->attachments();
    images.removeAt(index);
    m_chat->setAttachments(images);
}

void ChatViewModel::newChat()
{
    if (m_chat)
        m_chat->newChat();
}

void ChatViewModel::regenerate()
{
    // Without a chat this does nothing, as do the other actions when their source is absent.
    if (m_chat)
        m_chat->regenerate();
}
