/*
 * Feeds changes of the agent list and of the default agent into listChanged, and saves or deletes
 * by handing the preferences a whole new agent list.
 */
#include "VantrelLauncher/Settings/AgentEditorModel.h"

#include "LauncherCore/Preferences/Preferences.h"

// The base is built first, so it reads the provider and model before m_agent moves from agent.
AgentEditorModel::AgentEditorModel(Preferences& preferences, AIAgent agent, QObject* parent)
    : EntryEditorModel(preferences, agent.providerID, agent.model, parent), m_agent(std::move(agent))
{
    connect(&preferences, &Preferences::agentsChanged, this, &AgentEditorModel::listChanged);
    // canMakeDefault notifies through listChanged, so a new selection has to raise it too.
    connect(&preferences, &Preferences::selectedAgentIDChanged, this, &AgentEditorModel::listChanged);
}

bool AgentEditorModel::canMakeDefault() const
{
    return m_preferences.selectedAgentID() != m_agent.id;
}

void AgentEditorModel::makeDefault()
{
    m_preferences.setSelectedAgentID(m_agent.id);
}

bool AgentEditorModel::listed() const
{
    return holds(m_preferences.agents(), m_agent.id);
}

void AgentEditorModel::store()
{
    (void)m_preferences.setAgents(replacing(m_preferences.agents(), agent()));
}

void AgentEditorModel::erase()
{
    (void)m_preferences.setAgents(without(m_preferences.agents(), m_agent.id));
}
