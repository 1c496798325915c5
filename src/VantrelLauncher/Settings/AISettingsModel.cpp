/*
 * Backs the AI settings tab: it mirrors the stored providers, commands and agents as rows and
 * holds the sheets that edit them. enter() and leave() bracket each showing. Provider rows exist
 * only between the two, while the command and agent lists follow the preferences all the time.
 * Edits come back through the change signals of the preferences and the keyring, which bring the
 * rows up to date. Rows and sheets are children of this object and go through deleteLater, since
 * the call that removes one may come from its own signal.
 */
#include "VantrelLauncher/Settings/AISettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"

#include <QUuid>

// The key setup is given m_services, not the parameter, which has been moved from by then; this
// relies on m_services being declared before m_keySetup.
AISettingsModel::AISettingsModel(Preferences& preferences, Services services, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_services(std::move(services))
    , m_keySetup(new KeySetupModel(preferences, m_services.keySetup, this))
    , m_commands(this)
    , m_agents(this)
{
    for (auto changed : { &Preferences::customProvidersChanged, &Preferences::modelByProviderChanged,
                          &Preferences::selectedProviderIDChanged }) {
        connect(&preferences, changed, this, &AISettingsModel::updateProviders);
    }
    // Which providers hold a key is known once the keyring has answered.
    connect(&Keychain::notifier(), &Keychain::Notifier::changed, this, &AISettingsModel::updateProviders);
    connect(&preferences, &Preferences::aiCommandsChanged, this, &AISettingsModel::updateCommands);
    connect(&preferences, &Preferences::agentsChanged, this, &AISettingsModel::updateAgents);
    connect(&preferences, &Preferences::selectedAgentIDChanged, this, &AISettingsModel::updateAgents);
    connect(&preferences, &Preferences::aiShortcutChanged, this, &AISettingsModel::commandsFooterChanged);
    // The signals report only later changes, so both lists are filled once here. Provider rows
    // wait for enter().
    updateCommands();
    updateAgents();
}

QQmlListProperty<ProviderRowModel> AISettingsModel::providers()
{
    return QQmlListProperty<ProviderRowModel>(this, &m_rows);
}

QString AISettingsModel::commandsFooter() const
{
    return QStringLiteral("Commands run on selected text with ") + m_preferences.aiShortcut().linuxDisplay()
        + QStringLiteral(", or from the launcher. Give a command its own model if you like.");
}

void AISettingsModel::enter()
{
    // Has to be set before updateProviders, which does nothing while the tab is hidden.
    m_shown = true;
    m_keySetup->reset();
    // With no old rows to reuse, updateProviders makes a new one for each provider, and each loads
    // its models again.
    dropRows();
    updateProviders();
    // Taking the request empties it, so later showings open no sheet, even if the list was empty
    // this time.
    const QString sheet = std::exchange(m_services.openSheet, QString());
    if (sheet == u"custom")
        addCustomServer();
    else if (sheet == u"command" && !m_preferences.aiCommands().isEmpty())
        editCommand(0);
    else if (sheet == u"agent" && !m_preferences.agents().isEmpty())
        editAgent(0);
}

void AISettingsModel::leave()
{
    // Cleared first, so a signal arriving during or after the teardown cannot make provider rows
    // again.
    m_shown = false;
    // A check under way is dropped with the field.
    m_keySetup->reset();
    closeSheets();
    dropRows();
}

void AISettingsModel::dropRows()
{
    if (m_rows.isEmpty())
        return;
    for (ProviderRowModel* row : std::as_const(m_rows))
        row->deleteLater();
    // The list is emptied before the signal while the rows still exist until the event loop runs,
    // so a view can let go of them first.
    m_rows.clear();
    emit providersChanged();
}

void AISettingsModel::updateProviders()
{
    if (!m_shown)
        return;
    // Reuses rows by provider equality and builds the list in configured order. With rows A, B, C
    // and providers C, A, D, the rows C and A are kept, D is made and loads its models, and B
    // stays in remaining and is deleted. A provider that no longer compares equal gets a new row.
    QList<ProviderRowModel*> remaining = m_rows;
    QList<ProviderRowModel*> rows;
    for (const AIProvider& provider : m_preferences.configuredProviders()) {
        const auto kept = std::ranges::find_if(remaining, [&](ProviderRowModel* row) { return row->provider() == provider; });
        if (kept != remaining.end()) {
            rows.append(*kept);
            remaining.erase(kept);
            continue;
        }
        auto* row = new ProviderRowModel(m_preferences, provider, m_services.confirm, this);
        // A removal that changes no stored setting (a built-in provider's key) still ends the row.
        connect(row, &ProviderRowModel::removed, this, &AISettingsModel::updateProviders, Qt::QueuedConnection);
        row->loadModels();
        rows.append(row);
    }
    // A row that is gone may be in the middle of its own call: it goes once that is over.
    for (ProviderRowModel* gone : std::as_const(remaining))
        gone->deleteLater();
    // Compares row pointers: equal lists mean the same rows in the same order, so the view need
    // not rebuild.
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit providersChanged();
}

void AISettingsModel::updateCommands()
{
    QList<LabelledRowList::Row> rows;
    for (const AICommand& command : m_preferences.aiCommands()) {
        rows.append({ .key = command.id,
                      .title = command.title,
                      .detail = command.replacesSelection ? QStringLiteral("Replaces the selection")
                                                          : QStringLiteral("Opens in chat"),
                      .symbol = command.icon });
    }
    m_commands.setRows(rows);
}

void AISettingsModel::updateAgents()
{
    QList<LabelledRowList::Row> rows;
    // The mark depends on the selection, which is why a change of selected agent also rebuilds
    // this list.
    const QString selected = m_preferences.selectedAgentID();
    for (const AIAgent& agent : m_preferences.agents())
        rows.append({ .key = agent.id, .title = agent.name, .symbol = agent.icon, .marked = agent.id == selected });
    m_agents.setRows(rows);
}

QList<AICommand> AISettingsModel::restoredCommands(const QList<AICommand>& current)
{
    // With built-ins X and Y and a current list of an edited X and the user's U, the result is X,
    // Y, U: the edit to X is undone, a deleted Y returns and U is kept.
    const QList<AICommand>& builtIn = AICommand::defaults();
    QList<AICommand> restored = builtIn;
    for (const AICommand& command : current) {
        const bool isBuiltIn = std::ranges::any_of(builtIn, [&](const AICommand& b) { return b.id == command.id; });
        if (!isBuiltIn)
            restored.append(command);
    }
    return restored;
}

void AISettingsModel::restoreBuiltIns()
{
    (void)m_preferences.setAiCommands(restoredCommands(m_preferences.aiCommands()));
}

void AISettingsModel::addCustomServer()
{
    // A second request leaves the open sheet as it is, unlike the editors below, which are
    // replaced.
    if (m_customSheet)
        return;
    auto* sheet = new CustomProviderSheetModel(m_preferences, { m_services.keySetup.forgetCopiedText }, this);
    m_customSheet = sheet;
    // A sheet may say it is done more than once (its view closing as it goes); the first counts.
    connect(sheet, &CustomProviderSheetModel::done, this, [this, sheet] {
        if (m_customSheet != sheet)
            return;
        std::exchange(m_customSheet, nullptr)->deleteLater();
        emit sheetsChanged();
        updateProviders();
    });
    emit sheetsChanged();
}

void AISettingsModel::openCommand(const AICommand& command)
{
    // The request names a particular command, so an editor already open gives way to a new one.
    if (m_commandEditor)
        std::exchange(m_commandEditor, nullptr)->deleteLater();
    auto* editor = new CommandEditorModel(m_preferences, command, this);
    m_commandEditor = editor;
    connect(editor, &CommandEditorModel::done, this, [this, editor] {
        // A replaced editor lives until the event loop deletes it and may still report done; this
        // keeps it from closing its successor.
        if (m_commandEditor != editor)
            return;
        std::exchange(m_commandEditor, nullptr)->deleteLater();
        emit sheetsChanged();
    });
    emit sheetsChanged();
}

void AISettingsModel::addCommand()
{
    // The random id keeps the command apart from the built-ins, which restoredCommands tells by
    // id. It is only handed to the editor here, not stored.
    openCommand({ QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("New Command"), QString(),
                  QStringLiteral("sparkles"), QString(), QString(), false });
}

void AISettingsModel::editCommand(int row)
{
    const QList<AICommand> commands = m_preferences.aiCommands();
    // A row outside the current list is ignored, so a stale row number from the view opens
    // nothing.
    if (row >= 0 && row < commands.size())
        openCommand(commands[row]);
}

void AISettingsModel::openAgent(const AIAgent& agent)
{
    // Works as openCommand does, including the check against a late done from a replaced editor.
    if (m_agentEditor)
        std::exchange(m_agentEditor, nullptr)->deleteLater();
    auto* editor = new AgentEditorModel(m_preferences, agent, this);
    m_agentEditor = editor;
    connect(editor, &AgentEditorModel::done, this, [this, editor] {
        if (m_agentEditor != editor)
            return;
        std::exchange(m_agentEditor, nullptr)->deleteLater();
        emit sheetsChanged();
    });
    emit sheetsChanged();
}

void AISettingsModel::addAgent()
{
    openAgent({ QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("New Agent"), QString(),
                QStringLiteral("person.crop.circle"), QString(), QString() });
}

void AISettingsModel::editAgent(int row)
{
    const QList<AIAgent> agents = m_preferences.agents();
    if (row >= 0 && row < agents.size())
        openAgent(agents[row]);
}

void AISettingsModel::closeSheets()
{
    // Noted before the pointers are cleared, so the signal is sent only if something was open.
    const bool any = m_customSheet || m_commandEditor || m_agentEditor;
    for (QObject* sheet : std::initializer_list<QObject*> { m_customSheet, m_commandEditor, m_agentEditor }) {
        if (sheet)
            sheet->deleteLater();
    }
    // Cleared before the signal so that its receivers read null, and so that a late done from one
    // of these sheets no longer matches and is ignored.
    m_customSheet = nullptr;
    m_commandEditor = nullptr;
    m_agentEditor = nullptr;
    if (any)
        emit sheetsChanged();
}
