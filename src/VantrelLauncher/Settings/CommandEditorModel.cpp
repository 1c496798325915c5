#include "VantrelLauncher/Settings/CommandEditorModel.h"

#include "LauncherCore/Preferences/Preferences.h"

CommandEditorModel::CommandEditorModel(Preferences& preferences, AICommand command, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_command(std::move(command))
    , m_choice(preferences, m_command.providerID, m_command.model, this)
{
    connect(&preferences, &Preferences::aiCommandsChanged, this, &CommandEditorModel::listChanged);
}

AICommand CommandEditorModel::command() const
{
    AICommand command = m_command;
    command.providerID = m_choice.providerID();
    command.model = m_choice.model();
    return command;
}

template <class T>
void CommandEditorModel::set(T AICommand::*field, const T& value)
{
    if (m_command.*field == value)
        return;
    m_command.*field = value;
    emit changed();
}

void CommandEditorModel::setTitle(const QString& value) { set(&AICommand::title, value); }
void CommandEditorModel::setIcon(const QString& value) { set(&AICommand::icon, value); }
void CommandEditorModel::setPrompt(const QString& value) { set(&AICommand::prompt, value); }
void CommandEditorModel::setReplacesSelection(bool value) { set(&AICommand::replacesSelection, value); }

bool CommandEditorModel::showsDelete() const
{
    const QList<AICommand> commands = m_preferences.aiCommands();
    return std::ranges::any_of(commands, [&](const AICommand& command) { return command.id == m_command.id; });
}

void CommandEditorModel::save()
{
    if (!canSave())
        return;
    QList<AICommand> commands = m_preferences.aiCommands();
    const auto found = std::ranges::find_if(commands, [&](const AICommand& command) { return command.id == m_command.id; });
    if (found != commands.end())
        *found = command();
    else
        commands.append(command());
    // A failed write keeps the list in memory; the preferences report it.
    (void)m_preferences.setAiCommands(commands);
    emit done();
}

void CommandEditorModel::remove()
{
    QList<AICommand> commands = m_preferences.aiCommands();
    commands.removeIf([&](const AICommand& command) { return command.id == m_command.id; });
    (void)m_preferences.setAiCommands(commands);
    emit done();
}

void CommandEditorModel::cancel()
{
    emit done();
}
