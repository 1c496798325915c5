/*
 * Serves a flat list of rows to Qt views by role; setRows replaces the rows and chooses between
 * change signals and a full reset by comparing the two lengths.
 */
#include "VantrelLauncher/Settings/SymbolRowList.h"

int SymbolRowList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SymbolRowList::data(const QModelIndex& index, int role) const
{
    // An invalid or foreign index gives an empty value here, so the lookup below stays within the
    // list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case SymbolRole:
        return row.symbol;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case DetailRole:
        return row.detail;
    case MarkedRole:
        return row.marked;
    default:
        return {};
    }
}

QHash<int, QByteArray> SymbolRowList::roleNames() const
{
    return { { KeyRole, "key" }, { SymbolRole, "symbol" }, { TitleRole, "title" }, { DetailRole, "detail" },
             { MarkedRole, "marked" } };
}

void SymbolRowList::setRows(const QList<Row>& rows)
{
    // Three rows replaced by three with one new title emit a single dataChanged, and countChanged
    // stays quiet because the length is the same.
    if (rows.size() == m_rows.size()) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (m_rows[i] != rows[i]) {
                m_rows[i] = rows[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    emit countChanged();
}
