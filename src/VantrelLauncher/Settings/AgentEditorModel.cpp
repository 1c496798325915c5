#include "VantrelLauncher/Settings/AgentEditorModel.h"

#include "LauncherCore/Preferences/Preferences.h"

AgentEditorModel::AgentEditorModel(Preferences& preferences, AIAgent agent, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_agent(std::move(agent))
    , m_choice(preferences, m_agent.providerID, m_agent.model, this)
{
    connect(&preferences, &Preferences::agentsChanged, this, &AgentEditorModel::listChanged);
    connect(&preferences, &Preferences::selectedAgentIDChanged, this, &AgentEditorModel::listChanged);
}

AIAgent AgentEditorModel::agent() const
{
    AIAgent agent = m_agent;
    agent.providerID = m_choice.providerID();
    agent.model = m_choice.model();
    return agent;
}

void AgentEditorModel::set(QString AIAgent::*field, const QString& value)
{
    if (m_agent.*field == value)
        return;
    m_agent.*field = value;
    emit changed();
}

void AgentEditorModel::setName(const QString& value) { set(&AIAgent::name, value); }
void AgentEditorModel::setIcon(const QString& value) { set(&AIAgent::icon, value); }
void AgentEditorModel::setInstructions(const QString& value) { set(&AIAgent::instructions, value); }

bool AgentEditorModel::showsDelete() const
{
    if (m_agent.id == AIAgent::general().id)
        return false;
    const QList<AIAgent> agents = m_preferences.agents();
    return std::ranges::any_of(agents, [&](const AIAgent& agent) { return agent.id == m_agent.id; });
}

bool AgentEditorModel::canMakeDefault() const
{
    return m_preferences.selectedAgentID() != m_agent.id;
}

void AgentEditorModel::save()
{
    if (!canSave())
        return;
    QList<AIAgent> agents = m_preferences.agents();
    const auto found = std::ranges::find_if(agents, [&](const AIAgent& agent) { return agent.id == m_agent.id; });
    if (found != agents.end())
        *found = agent();
    else
        agents.append(agent());
    (void)m_preferences.setAgents(agents);
    emit done();
}

void AgentEditorModel::remove()
{
    // The general agent stays whatever asks.
    if (m_agent.id == AIAgent::general().id)
        return;
    QList<AIAgent> agents = m_preferences.agents();
    agents.removeIf([&](const AIAgent& agent) { return agent.id == m_agent.id; });
    (void)m_preferences.setAgents(agents);
    emit done();
}

void AgentEditorModel::makeDefault()
{
    m_preferences.setSelectedAgentID(m_agent.id);
}

void AgentEditorModel::cancel()
{
    emit done();
}
