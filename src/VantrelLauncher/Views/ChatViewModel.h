#pragma once

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "VantrelLauncher/Views/ChatTurnListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

// What the chat view shows of a chat and the preferences: the agent and model in its header and
// their menus, the pictures and context waiting to be sent, the empty state, the turns; and the
// few changes the view makes itself (the agent, the provider, removing a picture).
//
// Which providers hold a key is asked of the keyring, which may wait on D-Bus the first time; so
// the provider list and the missing-key state are worked out on the next turn of the event loop
// after a change, never while the view evaluates its bindings.
class ChatViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AIChatModel* chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(Preferences* preferences READ preferences WRITE setPreferences NOTIFY chatChanged)
    Q_PROPERTY(ChatTurnListModel* turns READ turns CONSTANT)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    Q_PROPERTY(QString agentIcon READ agentIcon NOTIFY changed)
    Q_PROPERTY(QVariantList agents READ agents NOTIFY changed)
    Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY changed)
    Q_PROPERTY(QVariantList providers READ providers NOTIFY changed)
    Q_PROPERTY(bool needsKey READ needsKey NOTIFY changed)
    Q_PROPERTY(QString needsKeyMessage READ needsKeyMessage NOTIFY changed)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY changed)
    Q_PROPERTY(QString contextChip READ contextChip NOTIFY changed)
    Q_PROPERTY(bool showsAttachmentBar READ showsAttachmentBar NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    // Whether the keyring holds a key for an account; the keyring's memory of it unless replaced.
    using KeyCheck = std::function<bool(const QString& account)>;

    static constexpr qsizetype contextChipLength = 40;

    explicit ChatViewModel(QObject* parent = nullptr);

    AIChatModel* chat() const { return m_chat; }
    void setChat(AIChatModel* chat);
    Preferences* preferences() const { return m_preferences; }
    void setPreferences(Preferences* preferences);
    static void setKeyCheck(KeyCheck check);

    ChatTurnListModel* turns() const { return m_turns; }
    QString agentName() const;
    QString agentIcon() const;
    // { id, name, icon, selected }
    QVariantList agents() const;
    QString modelLabel() const;
    // { id, title, selected }
    QVariantList providers() const;
    bool needsKey() const;
    QString needsKeyMessage() const;
    QString emptyHint() const;
    bool isEmpty() const;
    // { index, source }: the pictures that decode, each with its place in the chat's list.
    QVariantList attachments() const;
    QString contextChip() const;
    bool showsAttachmentBar() const;
    QString error() const;

    Q_INVOKABLE void selectAgent(const QString& id);
    Q_INVOKABLE void selectProvider(const QString& id);
    Q_INVOKABLE void removeAttachment(int index);
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void regenerate();
    // Asks the keyring again now (it has no change signal of its own).
    Q_INVOKABLE void refreshKeys();

signals:
    void chatChanged();
    void changed();

private:
    void connectSources();
    void scheduleKeyRefresh();
    // The provider and model the next answer would use.
    std::optional<std::pair<AIProvider, QString>> current() const;

    QPointer<AIChatModel> m_chat;
    QPointer<Preferences> m_preferences;
    ChatTurnListModel* m_turns;
    QList<QMetaObject::Connection> m_connections;
    QVariantList m_providers;
    bool m_needsKey = false;
    QString m_needsKeyMessage;
    bool m_keyRefreshPending = false;
    bool m_hadNoTurns = true; // as last signalled
};
