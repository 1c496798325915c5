/*
 * Mirrors a chat's turns as rows, making the smallest model change that fits. A change in the chat
 * reaches update(), which sends mere growth of the last text through the frame throttle and passes
 * anything else straight to apply(). That method compares the new turns with m_turns, the rows as
 * the view knows them, and updates, inserts or resets. Pictures are handed out as image sources,
 * not bytes.
 */
#include "VantrelLauncher/Views/ChatTurnListModel.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "VantrelLauncher/Views/IconImageProvider.h"

#include <QBuffer>
#include <QImageReader>

// The throttle's callback fetches the turns when it runs instead of being given them, so several
// requests merged into one frame end in the newest text.
ChatTurnListModel::ChatTurnListModel(QObject* parent)
    : QAbstractListModel(parent), m_growth([this] { apply(m_chat ? m_chat->turns() : QList<AIChatTurn>()); })
{
}

void ChatTurnListModel::setChat(AIChatModel* chat)
{
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    m_chat = chat;
    // Growth still waiting belongs to the previous chat; the reset below already loads the new one
    // in full.
    m_growth.drop();
    if (m_chat) {
        connect(m_chat, &AIChatModel::turnsChanged, this, &ChatTurnListModel::update);
        // The end of an answer shows all of it at once.
        connect(m_chat, &AIChatModel::isStreamingChanged, this, [this] { m_growth.flush(); });
    }
    beginResetModel();
    m_turns = m_chat ? m_chat->turns() : QList<AIChatTurn>();
    endResetModel();
}

bool ChatTurnListModel::onlyLastTextChanged(const QList<AIChatTurn>& turns) const
{
    if (turns.isEmpty() || turns.size() != m_turns.size())
        return false;
    for (qsizetype row = 0; row + 1 < turns.size(); ++row) {
        if (!(turns[row] == m_turns[row]))
            return false;
    }
    // Puts the old text into a copy of the new last turn and compares the whole turn, so a
    // difference in any other compared field gives false. "Hel" growing to "Hello" gives true.
    AIChatTurn last = turns.last();
    last.text = m_turns.last().text;
    return last == m_turns.last();
}

void ChatTurnListModel::update()
{
    const QList<AIChatTurn> turns = m_chat ? m_chat->turns() : QList<AIChatTurn>();
    // A streaming answer grows many times a frame; its row changes once a frame.
    if (onlyLastTextChanged(turns))
        return m_growth.request();
    // apply() below brings the rows fully up to date, so a waiting update would have nothing left
    // to do.
    m_growth.drop();
    apply(turns);
}

void ChatTurnListModel::apply(const QList<AIChatTurn>& turns)
{
    // The same turns with some texts grown (a streaming answer): change those rows only.
    const qsizetype common = std::min(turns.size(), m_turns.size());
    // Counts the leading rows whose ids still match. Rows A, B, C against turns A, B, D give 2,
    // fewer than the 3 rows, so the model resets. Rows A, B against A, B, C also give 2, which
    // covers every row, so C is inserted.
    qsizetype same = 0;
    while (same < common && turns[same].id == m_turns[same].id)
        ++same;
    if (same < m_turns.size()) {
        beginResetModel();
        m_turns = turns;
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < same; ++row) {
        if (!(turns[row] == m_turns[row])) {
            m_turns[row] = turns[row];
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
    // The existing rows already equal the leading turns here, so taking over the whole list adds
    // rows at the end and changes no other.
    if (turns.size() > m_turns.size()) {
        beginInsertRows(QModelIndex(), int(m_turns.size()), int(turns.size() - 1));
        m_turns = turns;
        endInsertRows();
    }
}

int ChatTurnListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_turns.size());
}

QStringList ChatTurnListModel::imageSources(const QList<QByteArray>& images, qsizetype limit)
{
    QStringList sources;
    for (const QByteArray& bytes : images) {
        // The limit counts pictures that passed, not those looked at: with a limit of 3 and an
        // unreadable second picture, the first, third and fourth are returned.
        if (sources.size() >= limit)
            break;
        // QBuffer needs a non-const array; the copy shares its bytes with the original. canRead()
        // then checks the format without decoding the whole picture.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        if (!QImageReader(&buffer).canRead())
            continue;
        sources << IconImageProvider::source(QStringLiteral("bytes"), IconImageProvider::registerBytes(bytes));
    }
    return sources;
}

QVariant ChatTurnListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_turns.size())
        return {};
    const AIChatTurn& turn = m_turns[index.row()];
    switch (role) {
    case TurnIdRole:
        return turn.id.toString(QUuid::WithoutBraces);
    case IsUserRole:
        return turn.isUser();
    case TextRole:
        return turn.text;
    case ShownTextRole:
        return turn.shownText();
    case ImagesRole:
        return imageSources(turn.images, shownImageLimit);
    case IsWaitingRole:
        return !turn.isUser() && turn.text.isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatTurnListModel::roleNames() const
{
    return {
        { TurnIdRole, "turnId" }, { IsUserRole, "isUser" },   { TextRole, "text" },
        { ShownTextRole, "shownText" }, { ImagesRole, "images" }, { IsWaitingRole, "isWaiting" },
    };
}
