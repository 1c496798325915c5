/*
 * Keeps the selection as a record id and looks up its row number anew on each read, so it stays on
 * the same record when rows move. Rows come from the subclass through currentRows in listChanged,
 * and edits go out through append, removeAll and editSelected. An id whose row has gone reads as
 * row -1.
 */
#include "VantrelLauncher/Settings/RecordListEditor.h"

RecordListEditor::RecordListEditor(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_rows(this)
{
}

int RecordListEditor::selectedRow() const
{
    if (m_selection.isNull())
        return -1;
    // Row keys must be written without braces too, or no row matches.
    const QString key = m_selection.toString(QUuid::WithoutBraces);
    const QList<LabelledRowList::Row>& rows = m_rows.rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].key == key)
            return int(i);
    }
    return -1;
}

void RecordListEditor::select(int row)
{
    const QList<LabelledRowList::Row>& rows = m_rows.rows();
    // A row out of range, such as -1, gives the null id, which clears the selection.
    const QUuid id = row >= 0 && row < rows.size() ? QUuid::fromString(rows[row].key) : QUuid();
    if (id == m_selection)
        return;
    m_selection = id;
    emit selectionChanged();
}

void RecordListEditor::clearSelection()
{
    select(-1);
}

void RecordListEditor::add()
{
    const QUuid id = append();
    m_selection = id;
    emit selectionChanged();
}

void RecordListEditor::remove()
{
    if (m_selection.isNull())
        return;
    // removeAll receives m_selection by reference, so it is cleared only after the call.
    removeAll(m_selection);
    m_selection = QUuid();
    emit selectionChanged();
}

void RecordListEditor::listChanged()
{
    m_rows.setRows(currentRows());
    emit selectionChanged();
}

void RecordListEditor::report(const Preferences::Saved& saved)
{
    const QString problem = saved ? QString() : saved.error().description();
    if (problem == m_saveProblem)
        return;
    m_saveProblem = problem;
    emit saveProblemChanged();
}
