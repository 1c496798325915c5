/*
 * Links the edited command to the stored command list: changes of that list reach the sheet as
 * listChanged, and saving or deleting writes a whole new list.
 */
#include "VantrelLauncher/Settings/CommandEditorModel.h"

#include "LauncherCore/Preferences/Preferences.h"

// The base is built before m_command, so providerID and model are read before the move.
CommandEditorModel::CommandEditorModel(Preferences& preferences, AICommand command, QObject* parent)
    : EntryEditorModel(preferences, command.providerID, command.model, parent), m_command(std::move(command))
{
    connect(&preferences, &Preferences::aiCommandsChanged, this, &CommandEditorModel::listChanged);
}

bool CommandEditorModel::listed() const
{
    return holds(m_preferences.aiCommands(), m_command.id);
}

void CommandEditorModel::store()
{
    // A failed write keeps the list in memory; the preferences report it.
    (void)m_preferences.setAiCommands(replacing(m_preferences.aiCommands(), command()));
}

void CommandEditorModel::erase()
{
    (void)m_preferences.setAiCommands(without(m_preferences.aiCommands(), m_command.id));
}
