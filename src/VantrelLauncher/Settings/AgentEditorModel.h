#pragma once

#include "LauncherCore/AI/AIAgent.h"
#include "VantrelLauncher/Settings/EntryEditorModel.h"

// The sheet that edits one agent; the general agent is never deleted, and "Make Default" takes
// effect at once, whatever happens to the edits.
class AgentEditorModel : public EntryEditorModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the AI tab.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QString instructions READ instructions WRITE setInstructions NOTIFY changed)
    Q_PROPERTY(bool canMakeDefault READ canMakeDefault NOTIFY listChanged)

public:
    AgentEditorModel(Preferences& preferences, AIAgent agent, QObject* parent = nullptr);

    AIAgent agent() const { return withChoice(m_agent); }
    QString name() const { return m_agent.name; }
    QString icon() const { return m_agent.icon; }
    QString instructions() const { return m_agent.instructions; }
    void setName(const QString& value) { set(m_agent, &AIAgent::name, value); }
    void setIcon(const QString& value) { set(m_agent, &AIAgent::icon, value); }
    void setInstructions(const QString& value) { set(m_agent, &AIAgent::instructions, value); }
    bool canSave() const override { return !m_agent.name.isEmpty() && !m_agent.instructions.isEmpty(); }
    bool canMakeDefault() const;

    Q_INVOKABLE void makeDefault();

protected:
    // The general agent stays whatever asks.
    bool deletable() const override { return m_agent.id != AIAgent::general().id; }
    bool listed() const override;
    void store() override;
    void erase() override;

private:
    AIAgent m_agent;
};
