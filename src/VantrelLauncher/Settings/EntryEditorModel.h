#pragma once

#include "VantrelLauncher/Settings/ModelChoiceModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

class Preferences;

// The sheet that edits one entry of a list the preferences keep (an AI command, an agent). Every
// control edits a working copy; Save puts it in the list in place of the entry with its id (or at
// the end), Delete removes every entry with that id, Cancel drops it. Each of them ends the sheet.
class EntryEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the AI tab.")
    Q_PROPERTY(ModelChoiceModel* modelChoice READ modelChoice CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool showsDelete READ showsDelete NOTIFY listChanged)

public:
    ModelChoiceModel* modelChoice() { return &m_choice; }
    virtual bool canSave() const = 0;
    // Only an entry already in the list can be deleted, and only one that may be.
    bool showsDelete() const { return deletable() && listed(); }

    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void listChanged();
    void done();

protected:
    EntryEditorModel(Preferences& preferences, const QString& providerID, const QString& model, QObject* parent);

    virtual bool deletable() const { return true; }
    virtual bool listed() const = 0;
    // Puts the working copy in the list, or takes its id out of it.
    virtual void store() = 0;
    virtual void erase() = 0;

    template <class Entry, class T>
    void set(Entry& entry, T Entry::*field, const T& value)
    {
        if (entry.*field == value)
            return;
        entry.*field = value;
        emit changed();
    }
    // The working copy as the list keeps it, with the sheet's model choice in it.
    template <class Entry>
    Entry withChoice(Entry entry) const
    {
        entry.providerID = m_choice.providerID();
        entry.model = m_choice.model();
        return entry;
    }
    template <class Entry>
    static bool holds(const QList<Entry>& list, const QString& id)
    {
        return std::ranges::any_of(list, [&](const Entry& entry) { return entry.id == id; });
    }
    template <class Entry>
    static QList<Entry> replacing(QList<Entry> list, const Entry& entry)
    {
        const auto found = std::ranges::find_if(list, [&](const Entry& old) { return old.id == entry.id; });
        if (found != list.end())
            *found = entry;
        else
            list.append(entry);
        return list;
    }
    template <class Entry>
    static QList<Entry> without(QList<Entry> list, const QString& id)
    {
        list.removeIf([&](const Entry& entry) { return entry.id == id; });
        return list;
    }

    Preferences& m_preferences;

private:
    ModelChoiceModel m_choice;
};
