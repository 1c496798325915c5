#pragma once

#include "LauncherCore/AI/AIChatTurn.h"
#include "LauncherCore/AI/AIClientError.h"
#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/AI/AIConversation.h"
#include "LauncherCore/AI/AIMessage.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/AI/ConversationStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class AIStream;
class AISelection;
class QNetworkAccessManager;

// The chat of the launcher panel: one conversation at a time, whose answers stream in from the
// provider of the selected agent (or of a per-chat override) and which is saved each time an
// answer ends, fails or is stopped. Used from the GUI thread only.
//
// Every answer carries a generation: stopping it, opening another chat or starting a new one
// moves the generation on, so nothing of an old answer (late chunks, its end, its save) can
// reach the chat that follows.
class AIChatModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<AIChatTurn> turns READ turns NOTIFY turnsChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString selection READ selectionText NOTIFY selectionChanged)
    Q_PROPERTY(QList<QByteArray> attachments READ attachments WRITE setAttachments NOTIFY attachmentsChanged)
    Q_PROPERTY(QUuid conversationID READ conversationID NOTIFY conversationIDChanged)
    Q_PROPERTY(QString pendingContext READ pendingContextText NOTIFY pendingContextChanged)
    Q_PROPERTY(bool hasPendingContext READ hasPendingContext NOTIFY pendingContextChanged)

public:
    using Turn = AIChatTurn;

    struct ProviderOverride {
        QString id;
        QString model;
        bool operator==(const ProviderOverride&) const = default;
    };

    using KeyLookup = std::function<std::optional<QString>(const QString& account)>;
    // Answers later, on `context`'s thread, as the keyring does.
    using KeyRead = std::function<void(const QString& account, const QObject* context,
                                       std::function<void(std::optional<QString> key)> done)>;
    using SilentResult = std::expected<QString, AIClientError>;

    // The saved chats go to the "Chats" folder of the data folder unless another is given.
    explicit AIChatModel(AISelection& settings, QObject* parent = nullptr);
    AIChatModel(AISelection& settings, const QString& historyFolder, QObject* parent = nullptr);
    ~AIChatModel() override;

    // Where API keys come from: the keyring unless replaced.
    void setKeyLookup(KeyLookup lookup);
    void setKeyRead(KeyRead read);
    // The network session answers run on: the thread's shared one unless replaced.
    void setSession(QNetworkAccessManager* session);

    const QList<Turn>& turns() const { return m_turns; }
    bool isStreaming() const { return m_isStreaming; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& selection() const { return m_selection; }
    const QList<QByteArray>& attachments() const { return m_attachments; }
    QUuid conversationID() const { return m_conversationID; }
    const std::optional<QString>& pendingContext() const { return m_pendingContext; }
    const std::optional<ProviderOverride>& providerOverride() const { return m_providerOverride; }
    ConversationStore& history() { return m_history; }

    void setSelection(const std::optional<QString>& selection);
    void setAttachments(const QList<QByteArray>& attachments);
    void setPendingContext(const std::optional<QString>& context);
    void setProviderOverride(const std::optional<ProviderOverride>& providerOverride);

    // Asks a question; ignored while an answer streams or when there is nothing to send.
    // `display` is what the bubble shows instead of the sent text.
    void send(const QString& text, const std::optional<QString>& display = std::nullopt);
    // Asks again for the answer to the last question, dropping what followed it.
    Q_INVOKABLE void regenerate();
    // Stops the current answer, keeping what arrived, and saves the chat.
    Q_INVOKABLE void cancel();
    // Replaces the chat with a saved conversation.
    void open(const AIConversation& conversation);
    // Starts an empty conversation.
    Q_INVOKABLE void newChat();
    // The text of the last answer, if any.
    std::optional<QString> lastAnswer() const;

    // Runs one command on a text outside the chat and hands back the whole answer, trimmed.
    // The key is read from the keyring first. `done` runs once, unless this chat is destroyed first.
    void runSilently(const AICommand& command, const QString& text, std::function<void(const SilentResult&)> done);

signals:
    void turnsChanged();
    void isStreamingChanged();
    void errorChanged();
    void selectionChanged();
    void attachmentsChanged();
    void conversationIDChanged();
    void pendingContextChanged();

private:
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    QString selectionText() const { return m_selection.value_or(QString()); }
    QString pendingContextText() const { return m_pendingContext.value_or(QString()); }
    bool hasPendingContext() const { return m_pendingContext.has_value(); }

    void stream();
    // Once the key has been read.
    void stream(const AIProvider& provider, const QString& model, const QString& instructions,
                const QList<AIMessage>& request, const std::optional<QString>& key);
    void runSilently(const AIProvider& provider, const QString& model, const QString& message,
                     const std::optional<QString>& key, std::function<void(const SilentResult&)> done);
    void finish();
    void fail(const QString& message);
    void endAnswer();
    void save();
    // Writes the conversations whose save failed; true when none is left unsaved.
    bool saveUnsaved();
    void stopStream();
    void setStreaming(bool streaming);
    void setError(const std::optional<QString>& error);
    void setConversationID(const QUuid& id);
    void setTurns(QList<Turn> turns);
    QList<AIMessage> messages() const;

    AISelection& m_settings;
    ConversationStore m_history;
    KeyRead m_keyRead;
    QPointer<QNetworkAccessManager> m_session;

    QList<Turn> m_turns;
    bool m_isStreaming = false;
    std::optional<QString> m_error;
    std::optional<QString> m_selection;
    QList<QByteArray> m_attachments;
    QUuid m_conversationID;
    std::optional<QString> m_pendingContext;
    std::optional<ProviderOverride> m_providerOverride;

    QPointer<AIStream> m_stream;
    quint64 m_generation = 0;
    // Conversations whose last save failed, by id; every later save tries them again, so a chat
    // left for another one is not lost with it.
    QHash<QUuid, AIConversation> m_unsaved;
};
