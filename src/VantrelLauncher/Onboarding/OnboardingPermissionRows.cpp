/*
 * Keeps a fixed set of permission rows and serves them to a view as a flat list model. The rows
 * are built once in the constructor and none is added or removed later, so updates change a row's
 * state and report that single row. setDone and setMissing look the row up by id and share
 * changed() for the signal.
 */
#include "VantrelLauncher/Onboarding/OnboardingPermissionRows.h"

// In each row the two booleans are prominent, then done. The two optional rows are not prominent,
// and every row starts as not done until setDone says otherwise.
OnboardingPermissionRows::OnboardingPermissionRows(QObject* parent)
    : QAbstractListModel(parent)
    , m_rows {
        { Id::accessibility, QStringLiteral("Accessibility"), QStringLiteral("hand.raised.fill"),
          QStringLiteral("Paste, expand snippets and snap windows."), true, false, {} },
        // Linux asks nobody before a program reads the clipboard.
        { Id::clipboard, QStringLiteral("Clipboard"), QStringLiteral("doc.on.clipboard.fill"),
          QStringLiteral("Keep your clipboard history."), true, false, {} },
        { Id::systemCommands, QStringLiteral("System commands"), QStringLiteral("gearshape.2.fill"),
          QStringLiteral("Dark Mode, empty Trash, eject disks, restart."), true, false, {} },
        { Id::screen, QStringLiteral("Screen"), QStringLiteral("macwindow.badge.plus"),
          QStringLiteral("Optional. Lets AI see the window you ask about."), false, false, {} },
        { Id::bluetooth, QStringLiteral("Bluetooth"), QStringLiteral("dot.radiowaves.left.and.right"),
          QStringLiteral("Optional. Toggle Bluetooth and connect headphones."), false, false, {} },
    }
{
}

int OnboardingPermissionRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OnboardingPermissionRows::data(const QModelIndex& index, int role) const
{
    // Turns away foreign, out-of-range and child indexes, so at() below gets a valid row number.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return QVariant::fromValue(int(row.id));
    case TitleRole:
    case Qt::DisplayRole:
        return row.title;
    case SymbolRole:
        return row.symbol;
    case DetailRole:
        return shownDetail(row);
    case DoneRole:
        return row.done;
    case ProminentRole:
        return row.prominent;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnboardingPermissionRows::roleNames() const
{
    return { { IdRole, "rowId" }, { TitleRole, "rowTitle" }, { SymbolRole, "rowSymbol" },
             { DetailRole, "rowDetail" }, { DoneRole, "rowDone" }, { ProminentRole, "rowProminent" } };
}

const OnboardingPermissionRows::Row& OnboardingPermissionRows::row(Id id) const
{
    return m_rows.at(indexOf(id));
}

QString OnboardingPermissionRows::shownDetail(const Row& row)
{
    // The hint stands in for the detail only while the row is not done.
    return !row.done && !row.missing.isEmpty() ? row.missing : row.detail;
}

void OnboardingPermissionRows::setDone(Id id, bool done)
{
    const qsizetype i = indexOf(id);
    Row& row = m_rows[i];
    if (row.done == done)
        return;
    row.done = done;
    // Without this, a service that came and went again would bring back its old hint.
    if (done)
        row.missing.clear();
    changed(i);
}

void OnboardingPermissionRows::setMissing(Id id, const QString& whatToDo)
{
    const qsizetype i = indexOf(id);
    if (m_rows[i].missing == whatToDo)
        return;
    m_rows[i].missing = whatToDo;
    changed(i);
}

qsizetype OnboardingPermissionRows::indexOf(Id id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return i;
    // Every Id needs a row in the constructor; where asserts are compiled out, an unmatched one
    // would act on the first row.
    Q_ASSERT(false);
    return 0;
}

void OnboardingPermissionRows::changed(qsizetype index)
{
    const QModelIndex at = this->index(int(index));
    // The done state also decides which detail text shows, so both roles are reported.
    emit dataChanged(at, at, { DetailRole, DoneRole });
}
