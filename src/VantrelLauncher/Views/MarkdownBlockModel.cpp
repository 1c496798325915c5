#include "VantrelLauncher/Views/MarkdownBlockModel.h"

#include "VantrelLauncher/Views/MarkdownText.h"

namespace {

// A prose block cut after each run of blank lines; the blank lines stay with the paragraph before.
QStringList paragraphs(const QString& prose)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype index = prose.indexOf(QLatin1String("\n\n")); index >= 0;
         index = prose.indexOf(QLatin1String("\n\n"), index)) {
        qsizetype end = index + 1;
        while (end < prose.size() && prose[end] == u'\n')
            ++end;
        if (end >= prose.size())
            break;
        // The paragraph keeps all but one of the line breaks; that one joins it to the next.
        result.append(prose.mid(start, end - 1 - start));
        start = end;
        index = end;
    }
    result.append(prose.mid(start));
    return result;
}

} // namespace

MarkdownBlockModel::MarkdownBlockModel(QObject* parent) : QAbstractListModel(parent) {}

void MarkdownBlockModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update(false);
    emit textChanged();
}

void MarkdownBlockModel::setLinkColor(const QColor& color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    update(true);
    emit linkColorChanged();
}

QString MarkdownBlockModel::render(const QString& prose)
{
    ++m_renderCount;
    return MarkdownText::inlineHtml(prose, m_linkColor.isValid() ? m_linkColor.name(QColor::HexRgb) : QString());
}

void MarkdownBlockModel::update(bool renderAll)
{
    QList<Piece> pieces;
    for (const MarkdownText::Block& block : MarkdownText::blocks(m_text)) {
        if (block.isCode) {
            pieces.append(Piece { block.text, true, true, {} });
            continue;
        }
        bool first = true;
        for (const QString& paragraph : paragraphs(block.text)) {
            pieces.append(Piece { paragraph, false, first, {} });
            first = false;
        }
    }
    const qsizetype kept = std::min(pieces.size(), m_pieces.size());
    for (qsizetype row = 0; row < kept; ++row) {
        Piece& piece = pieces[row];
        const Piece& old = m_pieces[row];
        const bool same = piece.text == old.text && piece.isCode == old.isCode;
        if (!piece.isCode)
            piece.html = same && !renderAll ? old.html : render(piece.text);
        if (piece != old) {
            m_pieces[row] = piece;
            emit dataChanged(index(row), index(row));
        }
    }
    if (m_pieces.size() > pieces.size()) {
        beginRemoveRows({}, int(pieces.size()), int(m_pieces.size() - 1));
        m_pieces.resize(pieces.size());
        endRemoveRows();
    } else if (pieces.size() > m_pieces.size()) {
        beginInsertRows({}, int(m_pieces.size()), int(pieces.size() - 1));
        for (qsizetype row = m_pieces.size(); row < pieces.size(); ++row) {
            Piece piece = pieces[row];
            if (!piece.isCode)
                piece.html = render(piece.text);
            m_pieces.append(piece);
        }
        endInsertRows();
    }
}

int MarkdownBlockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_pieces.size());
}

QVariant MarkdownBlockModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_pieces.size())
        return {};
    const Piece& piece = m_pieces[index.row()];
    switch (role) {
    case BlockTextRole:
        return piece.text;
    case IsCodeRole:
        return piece.isCode;
    case HtmlRole:
        return piece.html;
    case StartsBlockRole:
        return piece.startsBlock;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return { { BlockTextRole, "blockText" }, { IsCodeRole, "isCode" }, { HtmlRole, "html" },
             { StartsBlockRole, "startsBlock" } };
}
