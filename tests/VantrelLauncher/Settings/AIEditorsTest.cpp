/*
 * Drives the AI settings model the way its page would: open a command or agent editor from the
 * tab, change fields, then save, cancel, remove or make default. Results are read back from the
 * shared preferences, from the tab's row models and, in several tests, from the JSON files on
 * disk. An editor holds its changes until it saves, and finishing a command editor makes the tab
 * drop it, so the tests fetch a new editor pointer after each opening.
 */
#include "VantrelLauncher/Settings/AISettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "support/TempHome.h"

#include "SettingsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The default prompt is not empty because an editor refuses to save without one; the cases that
// change just the title depend on it.
AICommand command(const QString& id, const QString& title, const QString& prompt = QStringLiteral("p"))
{
    return AICommand { id, title, prompt, QStringLiteral("sparkles"), QString(), QString(), false };
}

AIAgent agent(const QString& id, const QString& name)
{
    return AIAgent { id, name, QStringLiteral("be brief"), QStringLiteral("person"), QString(), QString() };
}

QStringList ids(const QList<AICommand>& commands)
{
    QStringList list;
    for (const AICommand& c : commands)
        list << c.id;
    return list;
}

QStringList ids(const QList<AIAgent>& agents)
{
    QStringList list;
    for (const AIAgent& a : agents)
        list << a.id;
    return list;
}

// Member order matters here. Construction runs downwards, so the home exists before the
// preferences and both exist before the tab; destruction runs upwards, so the testers go before
// the models they watch, and the tab goes before the confirm object it was given by pointer.
class AIEditorsTest : public ::testing::Test {
protected:
    AIEditorsTest()
    {
        tab = std::make_unique<AISettingsModel>(preferences, AISettingsModel::Services { &confirm, {}, {} });
        // The testers listen to the row models' signals and abort the run on an inconsistent
        // insert, remove or reset. Every list change in these tests is therefore checked too,
        // without an expectation of its own.
        commandTester = std::make_unique<QAbstractItemModelTester>(tab->commands(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        agentTester = std::make_unique<QAbstractItemModelTester>(tab->agents(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Reads the file anew on each call, so it shows what was really written and not what the
    // preferences hold in memory. A file that is absent or is not a JSON array gives an empty
    // array, so an expected size above zero also proves that the file exists.
    QJsonArray storedFile(const QString& name) const
    {
        QFile file(home.launcherData() + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    TempHome home;
    Preferences preferences;
    AnsweringConfirm confirm;
    std::unique_ptr<AISettingsModel> tab;
    std::unique_ptr<QAbstractItemModelTester> commandTester;
    std::unique_ptr<QAbstractItemModelTester> agentTester;
};

TEST_F(AIEditorsTest, RestoreBuiltInsPutsTheTableBackAndKeepsTheUsersOwnAfterIt)
{
    QStringList builtIn = ids(AICommand::defaults());
    // Keeps the built-in id but changes the prompt, so comparing ids alone could not tell whether
    // the edit was undone.
    AICommand edited = AICommand::defaults()[0];
    edited.prompt = "my own prompt";
    // Built-ins are recognised by id, not by title or content: this one is replaced by the table's
    // entry instead of being kept behind it as a user command.
    AICommand lookalike = command("fix", "Not the real fix");
    const struct {
        const char* name;
        QList<AICommand> before;
        QStringList after;
    } cases[] {
        { "edited built-in between two of the user's", { command("a", "A"), edited, command("b", "B") }, builtIn + QStringList { "a", "b" } },
        { "untouched table", AICommand::defaults(), builtIn },
        { "all deleted", {}, builtIn },
        { "a user command with a built-in id is the built-in", { lookalike, command("c", "C") }, builtIn + QStringList { "c" } },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(preferences.setAiCommands(c.before));
        tab->restoreBuiltIns();
        const QList<AICommand> restored = preferences.aiCommands();
        EXPECT_EQ(ids(restored), c.after) << c.name;
        // Compares whole records, which shows that the edited prompt and the lookalike's title are
        // gone. The id check before it covers the order and the user's commands at the end.
        EXPECT_EQ(restored.mid(0, AICommand::defaults().size()), AICommand::defaults()) << c.name;
        QStringList stored;
        for (const QJsonValue& value : storedFile("ai-commands.json"))
            stored << value.toObject().value("id").toString();
        EXPECT_EQ(stored, c.after) << c.name;
    }
    EXPECT_TRUE(confirm.asked.isEmpty()) << "restoring never asks";
}

TEST_F(AIEditorsTest, CommandRowsSayWhatTheAnswerDoes)
{
    AICommand replacing = command("r", "Rewrite");
    // This flag is the one difference that picks the row's detail text; the second command leaves
    // it false and so reads as opening in chat.
    replacing.replacesSelection = true;
    ASSERT_TRUE(preferences.setAiCommands({ replacing, command("o", "Explain") }));
    ASSERT_EQ(tab->commands()->count(), 2);
    EXPECT_EQ(tab->commands()->rows()[0].detail, "Replaces the selection");
    EXPECT_EQ(tab->commands()->rows()[1].detail, "Opens in chat");
    EXPECT_EQ(tab->commandsFooter(), "Commands run on selected text with Alt+Shift+Space, or from the launcher. "
                                     "Give a command its own model if you like.");
}

TEST_F(AIEditorsTest, CommandEditorSavesDeletesAndCancels)
{
    // The shared id sits at rows 1 and 3. Saving from row 3 with the title "Third" changes row 1,
    // while row 3 keeps "Second"; deleting from row 1 also takes row 3 and leaves x and y.
    const QList<AICommand> start { command("x", "X"), command("dup", "First"), command("y", "Y"), command("dup", "Second") };
    const struct {
        const char* name;
        std::function<void(AISettingsModel&)> open;
        std::function<void(CommandEditorModel&)> act;
        QStringList ids;
        QStringList titles;
    } cases[] {
        { "edit in place", [](AISettingsModel& t) { t.editCommand(2); },
          [](CommandEditorModel& e) { e.setTitle("Y2"); e.save(); },
          { "x", "dup", "y", "dup" }, { "X", "First", "Y2", "Second" } },
        { "a new command goes last", [](AISettingsModel& t) { t.addCommand(); },
          [](CommandEditorModel& e) { e.setPrompt("do it"); e.save(); },
          { "x", "dup", "y", "dup", "*" }, { "X", "First", "Y", "Second", "New Command" } },
        { "cancel writes nothing", [](AISettingsModel& t) { t.editCommand(0); },
          [](CommandEditorModel& e) { e.setTitle("changed"); e.cancel(); },
          { "x", "dup", "y", "dup" }, { "X", "First", "Y", "Second" } },
        // Two commands with one id (a hand-edited file): save replaces the first, delete both.
        { "save with a shared id", [](AISettingsModel& t) { t.editCommand(3); },
          [](CommandEditorModel& e) { e.setTitle("Third"); e.save(); },
          { "x", "dup", "y", "dup" }, { "X", "Third", "Y", "Second" } },
        { "delete with a shared id", [](AISettingsModel& t) { t.editCommand(1); },
          [](CommandEditorModel& e) { e.remove(); },
          { "x", "y" }, { "X", "Y" } },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(preferences.setAiCommands(start));
        c.open(*tab);
        CommandEditorModel* editor = tab->commandEditor();
        ASSERT_TRUE(editor) << c.name;
        // The spy must be attached before the action, because save, cancel and remove emit the
        // signal while they run. Its count can be read afterwards without touching the editor,
        // which the tab has let go by then.
        QSignalSpy done(editor, &CommandEditorModel::done);
        c.act(*editor);
        EXPECT_EQ(done.count(), 1) << c.name;
        EXPECT_EQ(tab->commandEditor(), nullptr) << c.name;
        QStringList gotIds, gotTitles;
        for (const AICommand& saved : preferences.aiCommands()) {
            // A new command's id is generated and differs on each run, so any id outside the
            // starting list is shown as a star.
            gotIds << (QStringList { "x", "dup", "y" }.contains(saved.id) ? saved.id : QStringLiteral("*"));
            gotTitles << saved.title;
        }
        EXPECT_EQ(gotIds, c.ids) << c.name;
        EXPECT_EQ(gotTitles, c.titles) << c.name;
        EXPECT_EQ(storedFile("ai-commands.json").size(), c.ids.size()) << c.name;
    }
}

TEST_F(AIEditorsTest, NewCommandsAndAgentsGetFreshUpperCaseIdsAndNoDelete)
{
    tab->addCommand();
    // Taken as a copy, since cancel closes the editor that holds the record.
    const AICommand first = tab->commandEditor()->command();
    tab->commandEditor()->cancel();
    tab->addCommand();
    const AICommand second = tab->commandEditor()->command();
    EXPECT_NE(first.id, second.id);
    // The pattern is anchored at both ends, so lower-case digits or the braces that QUuid prints
    // by default would fail.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(first.id).hasMatch())
        << first.id.toStdString();
    EXPECT_EQ(first.title, "New Command");
    EXPECT_EQ(first.icon, "sparkles");
    EXPECT_FALSE(tab->commandEditor()->showsDelete());
    EXPECT_EQ(preferences.aiCommands(), AICommand::defaults()) << "nothing is added before Save";

    tab->addAgent();
    EXPECT_EQ(tab->agentEditor()->name(), "New Agent");
    EXPECT_EQ(tab->agentEditor()->icon(), "person.crop.circle");
    EXPECT_FALSE(tab->agentEditor()->showsDelete());
    EXPECT_TRUE(tab->agentEditor()->canMakeDefault());
}

// Only emptiness blocks saving. A single space counts as a name or a prompt, and the text is not
// trimmed on the way to the record.
TEST_F(AIEditorsTest, SaveNeedsANameAndAPromptAsTyped)
{
    const struct {
        QString title;
        QString text;
        bool enabled;
    } cases[] {
        { "", "prompt", false }, { "Name", "", false }, { " ", "prompt", true }, { "Name", " ", true }, { "", "", false },
    };
    for (const auto& c : cases) {
        tab->addCommand();
        CommandEditorModel* commands = tab->commandEditor();
        commands->setTitle(c.title);
        commands->setPrompt(c.text);
        EXPECT_EQ(commands->canSave(), c.enabled) << c.title.toStdString() << "|" << c.text.toStdString();
        // The command editor stays open behind the agent editor: its pointer is used again below,
        // so opening one kind must not close the other.
        tab->addAgent();
        AgentEditorModel* agents = tab->agentEditor();
        agents->setName(c.title);
        agents->setInstructions(c.text);
        EXPECT_EQ(agents->canSave(), c.enabled) << c.title.toStdString() << "|" << c.text.toStdString();
        // A disabled Save (Return included) stores nothing.
        const QList<AICommand> before = preferences.aiCommands();
        // Called even when saving is disabled, so the guard has to be in save itself and not just
        // in the button. Enabled rows do add a command, which is why each pass compares with a
        // list taken just before.
        commands->save();
        if (!c.enabled)
            EXPECT_EQ(preferences.aiCommands(), before);
        else
            EXPECT_EQ(preferences.aiCommands().last().title, c.title);
    }
}

// What counts is the agent being edited, not the one selected: row 1 can be deleted even while it
// is the default, row 0 cannot under either selection, and a new agent has nothing stored to
// delete.
TEST_F(AIEditorsTest, AgentDeleteShowsForListedAgentsButNeverTheGeneralOne)
{
    ASSERT_TRUE(preferences.setAgents({ AIAgent::general(), agent("editor", "Copy Editor"), agent("coder", "Code Reviewer") }));
    const struct {
        const char* selected;
        int row; // -1: a new agent
        bool deletable;
    } cases[] {
        { "general", 0, false }, { "editor", 0, false }, { "general", 1, true }, { "editor", 1, true }, { "general", -1, false },
    };
    for (const auto& c : cases) {
        preferences.setSelectedAgentID(c.selected);
        if (c.row < 0)
            tab->addAgent();
        else
            tab->editAgent(c.row);
        EXPECT_EQ(tab->agentEditor()->showsDelete(), c.deletable) << c.selected << " " << c.row;
        tab->agentEditor()->cancel();
    }
    // Even asked directly, the general agent stays.
    tab->editAgent(0);
    tab->agentEditor()->remove();
    EXPECT_EQ(ids(preferences.agents()), QStringList({ "general", "editor", "coder" }));
}

TEST_F(AIEditorsTest, MakeDefaultActsAtOnceAndOutlivesCancel)
{
    ASSERT_TRUE(preferences.setAgents({ AIAgent::general(), agent("editor", "Copy Editor") }));
    preferences.setSelectedAgentID("general");
    ASSERT_TRUE(tab->agents()->rows()[0].marked);

    tab->editAgent(1);
    AgentEditorModel* editor = tab->agentEditor();
    // Left unsaved on purpose: making the agent the default must store the selection alone,
    // without carrying the pending name along, and cancel must then discard the name but not the
    // selection.
    editor->setName("Renamed");
    editor->makeDefault();
    EXPECT_EQ(preferences.selectedAgentID(), "editor");
    EXPECT_FALSE(editor->canMakeDefault());
    EXPECT_FALSE(tab->agents()->rows()[0].marked);
    EXPECT_TRUE(tab->agents()->rows()[1].marked);
    editor->cancel();
    EXPECT_EQ(preferences.agents()[1].name, "Copy Editor");

    // Deleting the default agent leaves its id in place: no row is marked.
    tab->editAgent(1);
    tab->agentEditor()->remove();
    EXPECT_EQ(preferences.selectedAgentID(), "editor");
    EXPECT_EQ(ids(preferences.agents()), QStringList({ "general" }));
    EXPECT_FALSE(tab->agents()->rows()[0].marked);
    // The stored id now matches no agent, so the lookup falls back to the general one, although
    // the raw id still says "editor" and no row is marked.
    EXPECT_EQ(preferences.selectedAgent().id, "general");
    EXPECT_EQ(storedFile("ai-agents.json").size(), 1);
}

TEST_F(AIEditorsTest, ModelChoiceHoldsTheProviderAndModelAsTheRecordStoresThem)
{
    const AIProvider local = ownServer("Local Runner", "http://127.0.0.1:9/v1", false);
    const AIProvider later = ownServer("Unconfigured", "http://127.0.0.1:9/v1", false);
    preferences.setCustomProviders({ local, later });
    // Only the first server gets a model. That entry makes it appear among the choices and
    // supplies its placeholder; the second, built the same way, stays out of the list.
    preferences.setModelByProvider({ { local.id, "llama-3" } });

    tab->addCommand();
    CommandEditorModel* editor = tab->commandEditor();
    ModelChoiceModel* choice = editor->modelChoice();
    EXPECT_EQ(choice->providerLabels().first(), "Default (" + preferences.selectedProvider().name + ")");
    EXPECT_TRUE(choice->providerLabels().contains("Local Runner"));
    EXPECT_FALSE(choice->providerLabels().contains("Unconfigured"));
    EXPECT_EQ(choice->providerIndex(), 0);
    EXPECT_FALSE(choice->showsModelField());

    // The row is looked up by label, because its position depends on which other providers are
    // listed before it.
    choice->chooseProvider(int(choice->providerLabels().indexOf("Local Runner")));
    EXPECT_EQ(choice->providerID(), local.id);
    EXPECT_TRUE(choice->showsModelField());
    EXPECT_EQ(choice->modelPlaceholder(), "llama-3");
    EXPECT_EQ(choice->model(), "") << "picking a provider fills no model";

    // The trailing space shows that the model name is kept exactly as typed, through the switch to
    // Default and into the saved record.
    choice->setModel("typed-model ");
    choice->chooseProvider(0);
    EXPECT_FALSE(choice->showsModelField());
    EXPECT_EQ(choice->model(), "typed-model ") << "Default keeps the typed model";
    editor->setPrompt("go");
    editor->save();
    const AICommand saved = preferences.aiCommands().last();
    // The Default row is stored as an empty provider id, not as the id of the provider it
    // currently names, so such a command follows later changes of the selection.
    EXPECT_EQ(saved.providerID, "");
    EXPECT_EQ(saved.model, "typed-model ");

    // A provider that is no longer configured: no picker row, the field stays with its placeholder.
    AICommand orphan = saved;
    orphan.providerID = later.id;
    // With the model empty, the provider id alone must keep the field visible. Default is the
    // reverse case: there a typed model exists and the field is still hidden.
    orphan.model.clear();
    // Keeps the first twelve commands and puts the orphan at index 12, the row opened next; a
    // shorter list would place it lower and the edit would miss it.
    ASSERT_TRUE(preferences.setAiCommands(preferences.aiCommands().mid(0, 12) << orphan));
    tab->editCommand(12);
    ModelChoiceModel* orphanChoice = tab->commandEditor()->modelChoice();
    EXPECT_EQ(orphanChoice->providerIndex(), -1);
    EXPECT_TRUE(orphanChoice->showsModelField());
    EXPECT_EQ(orphanChoice->modelPlaceholder(), "");
    orphanChoice->setProviderID("no-such-provider");
    EXPECT_EQ(orphanChoice->modelPlaceholder(), "");
    // No model was chosen for this provider in the preferences, so the placeholder comes from the
    // preset's own default, unlike the unknown id above, which has neither.
    orphanChoice->setProviderID("anthropic");
    EXPECT_EQ(orphanChoice->modelPlaceholder(), AIProvider::preset("anthropic")->defaultModel);
}

} // namespace
