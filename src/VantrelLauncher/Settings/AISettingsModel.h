#pragma once

#include "VantrelLauncher/Settings/AgentEditorModel.h"
#include "VantrelLauncher/Settings/CommandEditorModel.h"
#include "VantrelLauncher/Settings/CustomProviderSheetModel.h"
#include "VantrelLauncher/Settings/KeySetupModel.h"
#include "VantrelLauncher/Settings/ProviderRowModel.h"
#include "VantrelLauncher/Settings/LabelledRowList.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Confirm;
class Preferences;

// The AI tab: the configured providers with a row each, the AI commands and the agents, and
// the three sheets (custom server, command editor, agent editor), at most one of each at a
// time. The tab writes nothing itself except "Restore Built-ins"; the rows and sheets do.
class AISettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(QQmlListProperty<ProviderRowModel> providers READ providers NOTIFY providersChanged)
    Q_PROPERTY(int providerCount READ providerCount NOTIFY providersChanged)
    Q_PROPERTY(KeySetupModel* keySetup READ keySetup CONSTANT)
    Q_PROPERTY(LabelledRowList* commands READ commands CONSTANT)
    Q_PROPERTY(LabelledRowList* agents READ agents CONSTANT)
    Q_PROPERTY(QString commandsFooter READ commandsFooter NOTIFY commandsFooterChanged)
    Q_PROPERTY(CustomProviderSheetModel* customSheet READ customSheet NOTIFY sheetsChanged)
    Q_PROPERTY(CommandEditorModel* commandEditor READ commandEditor NOTIFY sheetsChanged)
    Q_PROPERTY(AgentEditorModel* agentEditor READ agentEditor NOTIFY sheetsChanged)

public:
    struct Services {
        Confirm* confirm = nullptr;
        // A developer's choice of a sheet to open on the first showing: "custom", "command", "agent".
        QString openSheet;
        // For the API key field at the top of the tab.
        KeySetupModel::Services keySetup;
    };

    AISettingsModel(Preferences& preferences, Services services, QObject* parent = nullptr);

    QQmlListProperty<ProviderRowModel> providers();
    const QList<ProviderRowModel*>& providerRows() const { return m_rows; }
    int providerCount() const { return int(m_rows.size()); }
    // The key field starts empty each time the tab shows.
    KeySetupModel* keySetup() const { return m_keySetup; }
    LabelledRowList* commands() { return &m_commands; }
    LabelledRowList* agents() { return &m_agents; }
    QString commandsFooter() const;
    CustomProviderSheetModel* customSheet() const { return m_customSheet; }
    CommandEditorModel* commandEditor() const { return m_commandEditor; }
    AgentEditorModel* agentEditor() const { return m_agentEditor; }

    // The tab shows: provider rows start afresh and fetch their model lists.
    void enter();
    // The tab goes away: rows and sheets go with it, and any fetch under way is dropped.
    void leave();

    // Built-in commands back on top in their table's form, the user's own after them.
    static QList<AICommand> restoredCommands(const QList<AICommand>& current);
    Q_INVOKABLE void restoreBuiltIns();
    Q_INVOKABLE void addCustomServer();
    Q_INVOKABLE void addCommand();
    Q_INVOKABLE void editCommand(int row);
    Q_INVOKABLE void addAgent();
    Q_INVOKABLE void editAgent(int row);

signals:
    void providersChanged();
    void commandsFooterChanged();
    void sheetsChanged();

private:
    // Keeps the rows of providers still configured, in the order of the configured list.
    void updateProviders();
    void dropRows();
    void updateCommands();
    void updateAgents();
    void openCommand(const AICommand& command);
    void openAgent(const AIAgent& agent);
    void closeSheets();

    Preferences& m_preferences;
    Services m_services;
    bool m_shown = false;
    QList<ProviderRowModel*> m_rows;
    KeySetupModel* m_keySetup;
    LabelledRowList m_commands;
    LabelledRowList m_agents;
    CustomProviderSheetModel* m_customSheet = nullptr;
    CommandEditorModel* m_commandEditor = nullptr;
    AgentEditorModel* m_agentEditor = nullptr;
};
