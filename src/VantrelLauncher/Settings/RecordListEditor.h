#pragma once

#include "LauncherCore/Preferences/Preferences.h"
#include "VantrelLauncher/Settings/LabelledRowList.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// A settings list edited in place: rows on the left, the selected record's fields on the right.
// Every edit assigns the whole list to the preferences at once, which save it. The selection is
// a record id that lives only here; when no record has it, nothing is selected.
class RecordListEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(LabelledRowList* rows READ rows CONSTANT)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    LabelledRowList* rows() { return &m_rows; }
    int selectedRow() const;
    bool hasSelection() const { return selectedRow() >= 0; }
    QUuid selection() const { return m_selection; }
    QString saveProblem() const { return m_saveProblem; }

    Q_INVOKABLE void select(int row);
    // Appends a new record and selects it.
    Q_INVOKABLE void add();
    // Removes every record with the selected id; afterwards nothing is selected.
    Q_INVOKABLE void remove();
    void clearSelection();

signals:
    // Also when a field of the selected record changed.
    void selectionChanged();
    void saveProblemChanged();

protected:
    explicit RecordListEditor(Preferences& preferences, QObject* parent = nullptr);

    virtual QList<LabelledRowList::Row> currentRows() const = 0;
    // Appends the new record to the stored list and answers its id.
    virtual QUuid append() = 0;
    virtual void removeAll(const QUuid& id) = 0;

    // The list in the preferences changed: new rows, and the selected fields again.
    void listChanged();
    void report(const Preferences::Saved& saved);

    // Sets one field of the selected record in `list` (the stored list, whose order the rows
    // follow) and stores the list through `setter`.
    template <class T>
    void editSelected(QList<T> list, QString T::*field, const QString& value,
                      Preferences::Saved (Preferences::*setter)(const QList<T>&))
    {
        const int row = selectedRow();
        if (row < 0 || row >= list.size() || list[row].*field == value)
            return;
        list[row].*field = value;
        report((m_preferences.*setter)(list));
    }

    Preferences& m_preferences;

private:
    LabelledRowList m_rows;
    QUuid m_selection;
    QString m_saveProblem;
};
