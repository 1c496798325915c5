#include "VantrelLauncher/Views/MarkdownBlockModel.h"

#include "VantrelLauncher/Views/MarkdownText.h"

namespace {

// A prose block cut after each run of blank lines; the blank lines stay with the paragraph before.
QList<QStringView> paragraphs(QStringView prose)
{
    QList<QStringView> result;
    qsizetype start = 0;
    for (qsizetype index = prose.indexOf(QLatin1String("\n\n")); index >= 0;
         index = prose.indexOf(QLatin1String("\n\n"), index)) {
        qsizetype end = index + 1;
        while (end < prose.size() && prose[end] == u'\n')
            ++end;
        if (end >= prose.size())
            break;
        // The paragraph keeps all but one of the line breaks; that one joins it to the next.
        result.append(prose.sliced(start, end - 1 - start));
        start = end;
        index = end;
    }
    result.append(prose.sliced(start));
    return result;
}

} // namespace

QList<MarkdownBlockModel::Piece> MarkdownBlockModel::piecesOf(QStringView text, const Resume& from)
{
    QList<Piece> pieces;
    bool first = true;
    for (const MarkdownText::Block& block : MarkdownText::blocks(text, from.inFence)) {
        const bool startsBlock = first ? from.startsBlock : true;
        first = false;
        if (block.isCode) {
            pieces.append(Piece { block.text, true, startsBlock, {} });
            continue;
        }
        bool firstParagraph = true;
        for (QStringView paragraph : paragraphs(block.text)) {
            pieces.append(Piece { paragraph.toString(), false, firstParagraph && startsBlock, {} });
            firstParagraph = false;
        }
    }
    return pieces;
}

MarkdownBlockModel::Resume MarkdownBlockModel::lastResume(QStringView text, const Resume& from)
{
    // Only whole lines are read: the last one may still grow into anything, a fence included.
    Resume last = from;
    bool inFence = from.inFence;
    bool blockHasText = !from.startsBlock; // a character other than a carriage return
    bool afterBlankLine = false;           // a blank line after text of this block came last
    for (qsizetype start = from.offset, lineFeed; (lineFeed = text.indexOf(u'\n', start)) >= 0; start = lineFeed + 1) {
        QStringView line = text.sliced(start, lineFeed - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (MarkdownText::isFenceLine(line)) {
            // Whatever comes after a fence starts a new block.
            inFence = !inFence;
            blockHasText = false;
            afterBlankLine = false;
            last = Resume { lineFeed + 1, 0, inFence, true };
        } else if (!inFence) {
            if (line.isEmpty()) {
                afterBlankLine = blockHasText;
                continue;
            }
            // A line of text after blank lines starts a paragraph, unless a carriage return
            // before it could still join the blank lines.
            if (afterBlankLine && line.front() != u'\r')
                last = Resume { start, 0, false, false };
            afterBlankLine = false;
            blockHasText = blockHasText || line.count(u'\r') < line.size();
        }
    }
    return last;
}

MarkdownBlockModel::MarkdownBlockModel(QObject* parent) : QAbstractListModel(parent) {}

void MarkdownBlockModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    // A text that goes on from what was shown (a streaming answer) is read again only from the
    // last place where the pieces before can no longer change.
    const Resume from = QStringView(text).left(m_resume.offset) == QStringView(m_text).left(m_resume.offset)
        ? m_resume
        : Resume {};
    m_text = text;
    update(from, false);
    emit textChanged();
}

void MarkdownBlockModel::setLinkColor(const QColor& color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    update(Resume {}, true);
    emit linkColorChanged();
}

QString MarkdownBlockModel::render(const QString& prose)
{
    ++m_renderCount;
    return MarkdownText::inlineHtml(prose, m_linkColor.isValid() ? m_linkColor.name(QColor::HexRgb) : QString());
}

void MarkdownBlockModel::update(const Resume& from, bool renderAll)
{
    const QStringView text(m_text);
    QList<Piece> tail = piecesOf(text.sliced(from.offset), from);
    Resume next = lastResume(text, from);
    next.pieces = from.pieces + tail.size() - piecesOf(text.sliced(next.offset), next).size();
    m_resume = next;

    // The pieces before `from` are as they were.
    const qsizetype count = from.pieces + tail.size();
    const qsizetype kept = std::min(count, m_pieces.size());
    for (qsizetype row = from.pieces; row < kept; ++row) {
        Piece& piece = tail[row - from.pieces];
        const Piece& old = m_pieces[row];
        const bool same = piece.text == old.text && piece.isCode == old.isCode;
        if (!piece.isCode)
            piece.html = same && !renderAll ? old.html : render(piece.text);
        if (piece != old) {
            m_pieces[row] = piece;
            emit dataChanged(index(row), index(row));
        }
    }
    if (m_pieces.size() > count) {
        beginRemoveRows({}, int(count), int(m_pieces.size() - 1));
        m_pieces.resize(count);
        endRemoveRows();
    } else if (count > m_pieces.size()) {
        beginInsertRows({}, int(m_pieces.size()), int(count - 1));
        for (qsizetype row = m_pieces.size(); row < count; ++row) {
            Piece piece = tail[row - from.pieces];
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
