/*
 * Holds a command while it is edited, apart from the stored list. The setters change only the
 * working copy through the base's set, and the base keeps the model choice, so command() joins the
 * two when store needs the full value.
 */
#pragma once

#include "LauncherCore/AI/AICommand.h"
#include "VantrelLauncher/Settings/EntryEditorModel.h"

// The sheet that edits one AI command.
class CommandEditorModel : public EntryEditorModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the AI tab.")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    Q_PROPERTY(bool replacesSelection READ replacesSelection WRITE setReplacesSelection NOTIFY changed)

public:
    CommandEditorModel(Preferences& preferences, AICommand command, QObject* parent = nullptr);

    // The working copy with the model choice in it.
    AICommand command() const { return withChoice(m_command); }
    QString title() const { return m_command.title; }
    QString icon() const { return m_command.icon; }
    QString prompt() const { return m_command.prompt; }
    bool replacesSelection() const { return m_command.replacesSelection; }
    void setTitle(const QString& value) { set(m_command, &AICommand::title, value); }
    void setIcon(const QString& value) { set(m_command, &AICommand::icon, value); }
    void setPrompt(const QString& value) { set(m_command, &AICommand::prompt, value); }
    void setReplacesSelection(bool value) { set(m_command, &AICommand::replacesSelection, value); }
    // The icon may stay empty; title and prompt may not.
    bool canSave() const override { return !m_command.title.isEmpty() && !m_command.prompt.isEmpty(); }

protected:
    bool listed() const override;
    void store() override;
    void erase() override;

private:
    // Its id ties the sheet to the stored entry: listed and erase look it up by that id, for which
    // there is no setter here.
    AICommand m_command;
};
