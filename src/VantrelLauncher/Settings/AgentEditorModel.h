#pragma once

#include "LauncherCore/AI/AIAgent.h"
#include "VantrelLauncher/Settings/ModelChoiceModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Preferences;

// The sheet that edits one agent, like the command editor; the general agent is never deleted,
// and "Make Default" takes effect at once, whatever happens to the edits.
class AgentEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the AI tab.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QString instructions READ instructions WRITE setInstructions NOTIFY changed)
    Q_PROPERTY(ModelChoiceModel* modelChoice READ modelChoice CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool showsDelete READ showsDelete NOTIFY listChanged)
    Q_PROPERTY(bool canMakeDefault READ canMakeDefault NOTIFY listChanged)

public:
    AgentEditorModel(Preferences& preferences, AIAgent agent, QObject* parent = nullptr);

    AIAgent agent() const;
    QString name() const { return m_agent.name; }
    QString icon() const { return m_agent.icon; }
    QString instructions() const { return m_agent.instructions; }
    void setName(const QString& value);
    void setIcon(const QString& value);
    void setInstructions(const QString& value);
    ModelChoiceModel* modelChoice() { return &m_choice; }
    bool canSave() const { return !m_agent.name.isEmpty() && !m_agent.instructions.isEmpty(); }
    bool showsDelete() const;
    bool canMakeDefault() const;

    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void makeDefault();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void listChanged();
    void done();

private:
    void set(QString AIAgent::*field, const QString& value);

    Preferences& m_preferences;
    AIAgent m_agent;
    ModelChoiceModel m_choice;
};
