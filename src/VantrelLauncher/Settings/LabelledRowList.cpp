/*
 * Serves a flat list of rows to Qt views and turns each list handed to setRows into the narrowest
 * change it recognises: rows edited in place, one appended, one removed, else a full reset. Views
 * read the rows back through rowCount and data. Changes of length are bracketed by the begin and
 * end calls that Qt's model contract requires.
 */
#include "VantrelLauncher/Settings/LabelledRowList.h"

int LabelledRowList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LabelledRowList::data(const QModelIndex& index, int role) const
{
    // Turns away invalid, out of range and child indexes, so at() below stays inside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case DetailRole:
        return row.detail;
    case HasDetailRole:
        return row.hasDetail;
    case SymbolRole:
        return row.symbol;
    case MarkedRole:
        return row.marked;
    default:
        return {};
    }
}

QHash<int, QByteArray> LabelledRowList::roleNames() const
{
    return { { KeyRole, "key" }, { TitleRole, "title" }, { DetailRole, "detail" }, { HasDetailRole, "hasDetail" },
             { SymbolRole, "symbol" }, { MarkedRole, "marked" } };
}

void LabelledRowList::setRows(const QList<Row>& rows)
{
    const qsizetype before = m_rows.size();
    // At equal length even a reorder is done in place: [A,B] to [B,A] reports two changed rows,
    // and countChanged is not sent.
    if (rows.size() == before) {
        for (qsizetype i = 0; i < before; ++i) {
            if (m_rows[i] != rows[i]) {
                m_rows[i] = rows[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
        return;
    }
    // One row more at the end (an add) or one row fewer (a remove) keep the others in place.
    if (rows.size() == before + 1 && std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin())) {
        beginInsertRows({}, int(before), int(before));
        m_rows.append(rows.last());
        endInsertRows();
    } else if (rows.size() == before - 1) {
        // From [A,B,C] to [A,C] this stops at 1, and the tails match once old row 1 is skipped.
        qsizetype gone = 0;
        while (gone < rows.size() && m_rows[gone] == rows[gone])
            ++gone;
        if (std::equal(rows.cbegin() + gone, rows.cend(), m_rows.cbegin() + gone + 1)) {
            beginRemoveRows({}, int(gone), int(gone));
            m_rows.removeAt(gone);
            endRemoveRows();
        } else {
            beginResetModel();
            m_rows = rows;
            endResetModel();
        }
    } else {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    emit countChanged();
}
