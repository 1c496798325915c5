#pragma once

#include "LauncherCore/AI/AICommand.h"
#include "VantrelLauncher/Settings/ModelChoiceModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Preferences;

// The sheet that edits one AI command. Every control edits a working copy; Save puts it in the
// list in place of the command with its id (or at the end), Delete removes every command with
// that id, Cancel drops it. Each of them ends the sheet.
class CommandEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the AI tab.")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    Q_PROPERTY(bool replacesSelection READ replacesSelection WRITE setReplacesSelection NOTIFY changed)
    Q_PROPERTY(ModelChoiceModel* modelChoice READ modelChoice CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool showsDelete READ showsDelete NOTIFY listChanged)

public:
    CommandEditorModel(Preferences& preferences, AICommand command, QObject* parent = nullptr);

    // The working copy with the model choice in it.
    AICommand command() const;
    QString title() const { return m_command.title; }
    QString icon() const { return m_command.icon; }
    QString prompt() const { return m_command.prompt; }
    bool replacesSelection() const { return m_command.replacesSelection; }
    void setTitle(const QString& value);
    void setIcon(const QString& value);
    void setPrompt(const QString& value);
    void setReplacesSelection(bool value);
    ModelChoiceModel* modelChoice() { return &m_choice; }
    bool canSave() const { return !m_command.title.isEmpty() && !m_command.prompt.isEmpty(); }
    // Only a command already in the list can be deleted.
    bool showsDelete() const;

    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void listChanged();
    void done();

private:
    template <class T>
    void set(T AICommand::*field, const T& value);

    Preferences& m_preferences;
    AICommand m_command;
    ModelChoiceModel m_choice;
};
