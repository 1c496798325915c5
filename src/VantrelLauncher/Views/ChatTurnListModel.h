#pragma once

#include "LauncherCore/AI/AIChatTurn.h"
#include "VantrelLauncher/Views/FrameThrottle.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class AIChatModel;

// The turns of a chat as a list view shows them. While an answer streams only its row changes,
// so the rows above keep their views, and at most once a frame: the text it shows is the newest
// as of that frame, and the whole answer once the stream has ended.
//
// Roles: turnId (string), isUser, text (what was sent, or the answer so far), shownText (what a
// question's bubble shows), images (image sources of the first three pictures that decode),
// isWaiting (an answer that has no text yet).
class ChatTurnListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TurnIdRole = Qt::UserRole + 1, IsUserRole, TextRole, ShownTextRole, ImagesRole, IsWaitingRole };

    static constexpr qsizetype shownImageLimit = 3;

    explicit ChatTurnListModel(QObject* parent = nullptr);

    void setChat(AIChatModel* chat);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Image sources for the pictures of a list of encoded images that decode, at most `limit`.
    static QStringList imageSources(const QList<QByteArray>& images, qsizetype limit);

private:
    void update();
    void apply(const QList<AIChatTurn>& turns);
    // Whether `turns` differ from the rows only in the last one's text.
    bool onlyLastTextChanged(const QList<AIChatTurn>& turns) const;

    QPointer<AIChatModel> m_chat;
    QList<AIChatTurn> m_turns;
    FrameThrottle m_growth;
};
