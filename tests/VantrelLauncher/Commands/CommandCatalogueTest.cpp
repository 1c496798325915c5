/*
 * Exercises the rows that CommandCatalogue builds from the model, the preferences and a set of
 * service callbacks, and what happens when a row's actions run. The fixture fills those callbacks
 * with lambdas that write to a shared log or to recording members, so a test can compare the exact
 * calls and their order. A typical test changes preferences or services, builds a catalogue, looks
 * a row up by its id, performs an action and then checks the returned outcome against the log.
 * Work that has to wait for the panel to disappear arrives through the event loop, so those tests
 * check first that nothing has happened and then wait.
 */
#include "VantrelLauncher/Commands/CommandCatalogue.h"

#include "LauncherCore/AI/AIAgent.h"
#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/Launcher/LauncherTestSupport.h"
#include "LauncherCore/Results/PanelKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

#include <unistd.h>

namespace {

// The desktop's operations as the rows ask for them; which ones exist is set by the test.
class RecordingSystemActions final : public SystemActions {
public:
    // Availability is kept as an exclusion set, so the desktop can do everything until a test
    // names an operation in missing.
    bool isAvailable(SystemOperation operation) const override { return !missing.contains(operation); }
    void perform(SystemOperation operation, Completion done) override
    {
        // The operation is recorded before the completion runs, and success is reported in the
        // same call. The completion may be empty, hence the check.
        performed.push_back(operation);
        if (done)
            done({});
    }
    // Keep-awake and dark mode get fixed answers just to satisfy the interface. The device rows
    // that would use them are replaced by a single stand-alone test row in SetUp.
    bool isKeepingAwake() const override { return false; }
    void setKeepAwake(bool, Completion) override { }
    bool isDarkModeAvailable() const override { return false; }
    std::optional<bool> readDarkMode() const override { return std::nullopt; }
    void setDarkMode(bool, Completion) override { }

    // Fill this before building the rows: a missing operation changes the subtitle and the actions
    // a row is built with.
    std::set<SystemOperation> missing;
    // Holds the operations in call order, repeats included. Tests clear it between cases so that
    // one case can't satisfy the next.
    std::vector<SystemOperation> performed;
};

// Builds an entry of the running list. The pid is a parameter because the quit test needs two
// entries that share a process and one that carries the test's own pid.
RunningApplication application(const QString& id, std::int64_t pid)
{
    RunningApplication app;
    app.applicationId = id;
    app.pid = pid;
    app.windowClass = id.toUtf8();
    return app;
}

class CommandCatalogueTest : public LauncherFixture {
protected:
    void SetUp() override
    {
        // The model has to exist first, because the note and run-command handlers further down are
        // installed on it.
        makeModel();
        services.system = &system;
        services.moveWindow = [this](const WindowManager::LayoutRequest& request) -> std::expected<void, WindowManager::Failure> {
            // The request is recorded before a failure is returned, so moves also grows for a
            // failing move. The permission test relies on that to know that the attempt took
            // place.
            moves.push_back({ request.layout.rawValue(), request.gap });
            if (moveFailure)
                return std::unexpected(WindowManager::Failure { *moveFailure });
            return {};
        };
        services.activate = [this](const QVariant& app) { platform.log << "activate " + app.toString(); };
        // Reads the member at the moment of the call, so a test can fill running after SetUp has
        // finished.
        services.runningApplications = [this] { return running; };
        services.quitApplication = [this](const RunningApplication& app) -> std::expected<void, QString> {
            platform.log << "quit " + app.applicationId;
            return {};
        };
        services.hideApplication = [this](const RunningApplication& app) {
            platform.log << "hide " + app.applicationId;
            return true;
        };
        // Quit All compares running applications with this id to spare the file manager; the entry
        // with pid 40 in the quit test carries the same id.
        services.fileManagerID = QStringLiteral("org.gnome.Nautilus");
        services.quitProgram = [this] { platform.log << "quit program"; };
        services.openFolder = [this](const QString& folder) { platform.log << "open folder " + folder; };
        // One fixed row stands in for the device group, which keeps the full list independent of
        // the hardware the test runs on.
        services.deviceItems = [] { return QList<ResultItem> { testCommand("dev.wifi", "Wi-Fi") }; };
        // No shortcut counts as taken by default. Tests that need a refused one replace this
        // callback and build the rows again.
        services.isShortcutRefused = [](const Shortcut&) { return false; };
        model->setToggleNoteHandler([this] { platform.log << "note"; });
        model->setRunCommandOnSelectionHandler([this](const AICommand& command) { platform.log << "run " + command.id; });
    }

    // Gives a fresh catalogue per call, so changed services or preferences show up in the next
    // list. The temporary is gone at the end of the caller's statement while its rows are
    // performed later, so an action must not depend on the catalogue object still existing.
    CommandCatalogue catalogue() { return CommandCatalogue(*model, services); }

    // Returns a copy of the first match, which stays valid after the list is replaced. Tests that
    // dereference the result directly take for granted that the row exists.
    static std::optional<ResultItem> find(const QList<ResultItem>& items, const QString& id)
    {
        for (const ResultItem& item : items)
            if (item.id == id)
                return item;
        return std::nullopt;
    }

    static QStringList ids(const QList<ResultItem>& items)
    {
        QStringList result;
        for (const ResultItem& item : items)
            result << item.id;
        return result;
    }

    // Runs the first action of a row and gives back what it answered.
    ActionOutcome perform(const QList<ResultItem>& items, const QString& id, int action = 0)
    {
        // A function that returns a value can't use ASSERT_TRUE, so a missing row is reported with
        // EXPECT_TRUE and the guard below then avoids reading an empty optional or an index past
        // the end.
        const auto item = find(items, id);
        EXPECT_TRUE(item) << id.toStdString();
        if (!item || item->actions.size() <= action)
            return ActionOutcome::stay();
        return item->actions[action].perform();
    }

    // services keeps a pointer to this object. Being declared before services, it is destroyed
    // after it.
    RecordingSystemActions system;
    CommandCatalogue::Services services;
    // One pair per requested move: the raw name of the layout and the gap that was passed along.
    std::vector<std::pair<QString, double>> moves;
    // Empty means that moves succeed; a value makes each following move fail with that kind.
    std::optional<WindowManager::Failure::Kind> moveFailure;
    QList<RunningApplication> running;
};

} // namespace

// Pins the complete list: built-in rows, agents, AI commands, window layouts, system rows and
// finally device rows, in that order.
TEST_F(CommandCatalogueTest, GivesEveryGroupInOrderWithTheDefaultAgentsAndCommands)
{
    const QList<ResultItem> items = catalogue().commandItems();
    const QStringList builtIn { "cmd.clipboard", "cmd.ai", "cmd.aihistory", "cmd.screen", "cmd.files", "cmd.note",
        "cmd.snippets", "cmd.monitor", "cmd.scripts", "cmd.emoji", "cmd.settings", "cmd.quit" };
    const QStringList systemRows { "sys.lock", "sys.sleep", "sys.displaysleep", "sys.restart", "sys.shutdown",
        "sys.logout", "sys.trash", "sys.hidden", "sys.eject", "sys.screensaver", "sys.quitall", "sys.hideothers",
        "sys.settings" };
    // The expected ids are derived from the same default tables the rows come from. mid(1) drops
    // the first default agent, which gets no row, so four agents give three ids.
    QStringList expected = builtIn;
    for (const AIAgent& agent : AIAgent::defaults().mid(1))
        expected << "agent." + agent.id;
    for (const AICommand& command : AICommand::defaults())
        expected << "aicmd." + command.id;
    for (const WindowLayout& layout : WindowLayout::allCases())
        expected << "window." + layout.rawValue();
    expected += systemRows;
    expected << "dev.wifi";
    // The sizes are pinned separately, because a list derived from the defaults would otherwise
    // shrink along with them and still match.
    ASSERT_EQ(AIAgent::defaults().size(), 4);
    ASSERT_EQ(AICommand::defaults().size(), 12);
    EXPECT_EQ(ids(items), expected);
    // The groups add up to 59 rows: 12 built-in, 3 agents, 12 AI commands, 18 layouts, 13 system
    // rows and 1 device row.
    EXPECT_EQ(expected.size(), 12 + 3 + 12 + 18 + 13 + 1);

    // The prefixes are matched at the start of the id, so "aicmd." is not mistaken for "cmd.". The
    // device row matches none of them and its kind is left unchecked.
    const std::map<QString, QString> kinds { { "cmd.", "Command" }, { "agent.", "Agent" }, { "aicmd.", "AI Command" },
        { "window.", "Window" }, { "sys.", "System" } };
    for (const ResultItem& item : items) {
        for (const auto& [prefix, kind] : kinds) {
            if (item.id.startsWith(prefix)) {
                EXPECT_EQ(item.kind, kind) << item.id.toStdString();
            }
        }
        EXPECT_FALSE(item.detail.has_value());
        // Fatal on purpose, since the next line reads the first action.
        ASSERT_FALSE(item.actions.isEmpty());
        EXPECT_EQ(item.actions[0].shortcut, std::optional(PanelKeys::returnKey)) << item.id.toStdString();
    }
}

// A row the desktop can't serve must keep its position and explain itself instead of vanishing, so
// the ids are compared before and after capabilities are taken away.
TEST_F(CommandCatalogueTest, KeepsWhatTheDesktopCannotDoInPlaceAndSaysWhatIsMissing)
{
    // Taken while everything is still available, as the reference order for the comparison below.
    const QStringList allIDs = ids(catalogue().commandItems());
    system.missing = { SystemOperation::lockScreen, SystemOperation::sleepDisplays, SystemOperation::toggleHiddenFiles,
        SystemOperation::startScreenSaver, SystemOperation::openSettings, SystemOperation::openEmojiPicker,
        SystemOperation::restart };
    // Hiding other applications is not a SystemOperation; the row learns that it is impossible
    // from an empty callback. Together with the seven missing operations this gives the eight
    // cases below.
    services.hideApplication = nullptr;
    const QList<ResultItem> items = catalogue().commandItems();
    EXPECT_EQ(ids(items), allIDs) << "every row keeps its place";

    // The expected toasts follow one pattern: the row's title, then "needs", then the requirement,
    // as in "Sleep Displays needs xset on an X11 session."
    const struct {
        const char* id;
        QString toast;
    } cases[] = {
        { "sys.lock", "Lock Screen needs a screen locker (the desktop's screen saver service, logind or xdg-screensaver)." },
        { "sys.displaysleep", "Sleep Displays needs xset on an X11 session." },
        { "sys.restart", "Restart needs a session manager (GNOME, KDE or Xfce) or logind." },
        { "sys.hidden", "Toggle Hidden Files needs a file manager setting for hidden files (GNOME or KDE)." },
        { "sys.screensaver", "Start Screen Saver needs xdg-screensaver." },
        { "sys.settings", "Settings needs a settings program (GNOME, KDE, Xfce or Cinnamon)." },
        { "cmd.emoji", "Emoji & Symbols needs an emoji picker (gnome-characters or plasma-emojier)." },
        { "sys.hideothers", "Hide All Other Apps needs a window manager that lists its windows (X11)." },
    };
    for (const auto& c : cases) {
        const auto item = find(items, c.id);
        ASSERT_TRUE(item) << c.id;
        EXPECT_EQ(item->subtitle, std::optional<QString>("Not available on this desktop")) << c.id;
        ASSERT_EQ(item->actions.size(), 1) << c.id;
        // Restart is normally marked destructive. Without the operation it must lose that mark,
        // otherwise the user would be asked to confirm something that can't run.
        EXPECT_FALSE(item->actions[0].isDestructive) << c.id;
        // Both records are emptied per case, so the checks for silence below speak about this row
        // alone.
        platform.log.clear();
        confirm.asked.clear();
        EXPECT_EQ(perform(items, c.id), ActionOutcome::stay()) << c.id;
        EXPECT_EQ(model->toast(), c.toast) << c.id;
        EXPECT_TRUE(model->toastIsFailure()) << c.id << ": said with the failure symbol, not the tick";
        EXPECT_TRUE(platform.log.isEmpty()) << c.id << ": nothing else happens";
        EXPECT_TRUE(confirm.asked.isEmpty()) << c.id;
    }
    // Checked after the loop, so it covers all eight rows at once.
    EXPECT_TRUE(system.performed.empty());
    // What the desktop can do is unchanged.
    EXPECT_FALSE(find(items, "sys.sleep")->subtitle.has_value());
    // The loss of the destructive mark is tied to the missing operation: Shut Down is still
    // available and keeps its mark.
    EXPECT_TRUE(find(items, "sys.shutdown")->actions[0].isDestructive);
}

// Row texts are fixed when the rows are built, so each change of a setting here is followed by a
// new builtInCommands() call before the next check.
TEST_F(CommandCatalogueTest, BuiltInRowsFollowTheSettings)
{
    // The chat row names the selected provider only once it can answer.
    const AIProvider server { "custom-c4a7a10e", "Desk Server", AIProvider::Kind::openAICompatible,
                              "http://localhost:1234/v1", false, "" };
    preferences.setCustomProviders({ server });
    preferences.setSelectedProviderID(server.id);
    // Selecting the provider isn't enough: without a model chosen for it the subtitle stays
    // generic. The provider's name appears after the model is set on the next line.
    EXPECT_EQ(find(catalogue().builtInCommands(), "cmd.ai")->subtitle, std::optional<QString>("Chat with AI on your own key"));
    preferences.setModelByProvider({ { server.id, "local-model" } });

    // value(0) yields a default snippet when the list is empty, so exactly one snippet is stored
    // either way. The count is put before a fixed word, hence "1 snippets".
    preferences.setSnippets({ preferences.snippets().value(0) });
    QList<ResultItem> items = catalogue().builtInCommands();
    EXPECT_EQ(find(items, "cmd.ai")->subtitle, std::optional<QString>("Chat with Desk Server on your own key"));
    EXPECT_EQ(find(items, "cmd.snippets")->subtitle, std::optional<QString>("1 snippets"));
    EXPECT_EQ(find(items, "cmd.clipboard")->accessory, std::optional(preferences.clipboardShortcut().display()));
    EXPECT_EQ(find(items, "cmd.note")->accessory, std::optional(preferences.noteShortcut().display()));
    EXPECT_EQ(find(items, "cmd.emoji")->icon, ItemIcon::emoji(QStringLiteral("😀")));

    // A shortcut another program holds is shown as unavailable where it is shown.
    services.isShortcutRefused = [&](const Shortcut& shortcut) { return shortcut == preferences.noteShortcut(); };
    // The callback now refuses just the note shortcut, so the clipboard row serves as the control
    // that must stay unchanged.
    items = catalogue().builtInCommands();
    EXPECT_EQ(find(items, "cmd.clipboard")->accessory, std::optional(preferences.clipboardShortcut().display()));
    EXPECT_EQ(find(items, "cmd.note")->accessory, std::optional(preferences.noteShortcut().display() + " — Taken by another program"));
    // The rows draw the keys from the combination, not from the text.
    ASSERT_TRUE(find(items, "cmd.note")->accessoryKeys);
    // A refused shortcut keeps its key combination and just flips isAvailable; the explanation is
    // appended to the accessory text alone.
    EXPECT_EQ(find(items, "cmd.note")->accessoryKeys->keys, preferences.noteShortcut().combination());
    EXPECT_FALSE(find(items, "cmd.note")->accessoryKeys->isAvailable);
    EXPECT_TRUE(find(items, "cmd.clipboard")->accessoryKeys->isAvailable);
    services.isShortcutRefused = [](const Shortcut&) { return false; };
    items = catalogue().builtInCommands();
    EXPECT_FALSE(find(items, "cmd.quit")->subtitle.has_value());

    preferences.setSnippets({});
    // With no snippets left the row still offers both searching and creating, and the count reads
    // 0 instead of disappearing.
    items = catalogue().builtInCommands();
    EXPECT_EQ(find(items, "cmd.snippets")->subtitle, std::optional<QString>("0 snippets"));
    EXPECT_EQ(LauncherFixture::actionTitles(*find(items, "cmd.snippets")),
        (QStringList { "Search Snippets", "Create Snippet…" }));
    EXPECT_FALSE(find(items, "cmd.snippets")->actions[1].shortcut.has_value());
}

// Runs a table of actions and checks two things for each: the outcome handed back to the panel,
// and the call that reached the shell, if one is expected.
TEST_F(CommandCatalogueTest, BuiltInActionsSwitchModesAndCallTheShell)
{
    const QList<ResultItem> items = catalogue().builtInCommands();
    const struct {
        const char* id;
        int action;
        ActionOutcome outcome;
        // Null means that the action may not call anything and the log must stay empty.
        const char* logged;
    } cases[] = {
        { "cmd.clipboard", 0, ActionOutcome::switchMode(LauncherMode::clipboard()), nullptr },
        { "cmd.aihistory", 0, ActionOutcome::switchMode(LauncherMode::aiHistory()), nullptr },
        { "cmd.files", 0, ActionOutcome::switchMode(LauncherMode::files()), nullptr },
        { "cmd.snippets", 0, ActionOutcome::switchMode(LauncherMode::snippets()), nullptr },
        { "cmd.snippets", 1, ActionOutcome::close(), "settings" },
        { "cmd.monitor", 0, ActionOutcome::switchMode(LauncherMode::monitor()), nullptr },
        { "cmd.note", 0, ActionOutcome::close(), "note" },
        { "cmd.settings", 0, ActionOutcome::close(), "settings" },
        { "cmd.quit", 0, ActionOutcome::close(), "quit program" },
    };
    for (const auto& c : cases) {
        // Without clearing, an entry of the previous case would break the comparison with a
        // single-element list.
        platform.log.clear();
        EXPECT_EQ(perform(items, c.id, c.action), c.outcome) << c.id;
        if (c.logged)
            EXPECT_EQ(platform.log, QStringList { c.logged }) << c.id;
        else
            EXPECT_TRUE(platform.log.isEmpty()) << c.id;
    }

    // The AI chat row starts from an empty conversation.
    const QUuid before = model->chat().conversationID();
    // The id was read before the action, so a different id afterwards shows that a new
    // conversation was started.
    EXPECT_EQ(perform(items, "cmd.ai"), ActionOutcome::switchMode(LauncherMode::aiChat()));
    EXPECT_NE(model->chat().conversationID(), before);

    // The emoji picker opens once the panel is gone.
    platform.log.clear();
    // The action closes the panel itself and therefore answers stay, although "close" is in the
    // log.
    EXPECT_EQ(perform(items, "cmd.emoji"), ActionOutcome::stay());
    EXPECT_EQ(platform.log, QStringList { "close" });
    // Must be checked before the event loop runs again: the picker is requested later, and
    // qWaitFor then processes events for up to two seconds until it arrives.
    EXPECT_TRUE(system.performed.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !system.performed.empty(); }, 2000));
    EXPECT_EQ(system.performed, std::vector { SystemOperation::openEmojiPicker });
}

TEST_F(CommandCatalogueTest, AgentRowsLeaveOutTheGeneralAgentAndCutLongInstructions)
{
    // Renaming the general agent shows that it isn't recognised by its name when it is left out of
    // the rows.
    AIAgent renamedGeneral = AIAgent::general();
    renamedGeneral.name = QStringLiteral("Anything else");
    AIAgent longOne { QStringLiteral("writer"), QStringLiteral("Writer"), QString(), QStringLiteral("pencil") };
    // 69 plain letters, then a letter with a combining accent and an emoji: 71 characters.
    longOne.instructions = QString(69, u'a') + QStringLiteral("e\u0301") + QStringLiteral("👩‍💻");
    AIAgent shortOne { QStringLiteral("coach"), QStringLiteral("Coach"), QStringLiteral("Be brief."), QStringLiteral("figure.run") };
    preferences.setAgents({ renamedGeneral, longOne, shortOne });

    const QList<ResultItem> items = catalogue().aiItems();
    // Agent rows come before AI command rows in this list, so the first two ids are enough to show
    // that the general agent is gone.
    EXPECT_EQ(ids(items).mid(0, 2), (QStringList { "agent.writer", "agent.coach" }));
    const ResultItem writer = *find(items, "agent.writer");
    EXPECT_EQ(writer.title, QStringLiteral("Chat with Writer"));
    // The cut is at 70 visible characters, not code units. The 69 letters plus the accented e make
    // 70 characters but 71 UTF-16 units, so the accent stays attached, the emoji is dropped whole,
    // and no ellipsis is added.
    EXPECT_EQ(writer.subtitle, std::optional(QString(69, u'a') + QStringLiteral("e\u0301")));
    EXPECT_EQ(writer.icon, ItemIcon::symbol(QStringLiteral("pencil"), QStringLiteral("accent")));
    // The agent's name joins the keywords in lower case.
    EXPECT_EQ(writer.keywords, (QStringList { "ai", "agent", "writer" }));
    EXPECT_EQ(find(items, "agent.coach")->subtitle, std::optional<QString>("Be brief."));

    // Puts a turn into the chat, so that the empty conversation checked below is the work of the
    // agent row.
    model->chat().send(QStringLiteral("hello"));
    EXPECT_EQ(perform(items, "agent.coach"), ActionOutcome::switchMode(LauncherMode::aiChat()));
    // Choosing the row also stores the agent as the selected one, beyond the switch to chat mode.
    EXPECT_EQ(preferences.selectedAgentID(), QStringLiteral("coach"));
    EXPECT_TRUE(model->chat().turns().isEmpty());

    // With just the general agent and no AI commands neither group has a row, so the list is
    // empty.
    preferences.setAgents({ AIAgent::general() });
    preferences.setAiCommands({});
    EXPECT_TRUE(catalogue().aiItems().isEmpty());
}

// The panel must close before the command runs on the selection. Both steps happen inside the
// action, which is why it answers stay.
TEST_F(CommandCatalogueTest, AiCommandRowsRunOnTheSelectionAfterClosing)
{
    const QList<ResultItem> items = catalogue().aiItems();
    const AICommand first = AICommand::defaults().first();
    const ResultItem row = *find(items, "aicmd." + first.id);
    EXPECT_EQ(row.subtitle, std::optional<QString>("AI on selected text"));
    EXPECT_EQ(row.actions[0].title, QStringLiteral("Run on Selection"));
    EXPECT_EQ(row.actions[0].icon, first.icon);
    EXPECT_EQ(perform(items, row.id), ActionOutcome::stay());
    // The log is compared as an ordered list, so running before closing would fail here.
    EXPECT_EQ(platform.log, (QStringList { "close", "run " + first.id }));
}

// Covers shortcut hints, refused and switched-off shortcuts, the gap used for a move, the order of
// close, activate and move, and how failures are reported.
TEST_F(CommandCatalogueTest, WindowRowsMoveTheWindowWithTheGapOfTheMomentAfterThePanelIsGone)
{
    QList<ResultItem> items = catalogue().windowCommands();
    int hinted = 0;
    for (const ResultItem& item : items) {
        // Strips the seven characters of "window.", so "window.leftHalf" becomes "leftHalf", which
        // must name a known layout.
        const auto layout = WindowLayout::fromRawValue(item.id.mid(7));
        ASSERT_TRUE(layout);
        EXPECT_EQ(item.accessory, layout->defaultShortcutHint()) << item.id.toStdString();
        EXPECT_EQ(item.icon, ItemIcon::symbol(CommandCatalogue::symbol(*layout), QStringLiteral("indigo")));
        // Adds 1 for a row with a hint and 0 otherwise, counting the 11 of 18 layouts that have a
        // default shortcut.
        hinted += item.accessory.has_value();
    }
    EXPECT_EQ(hinted, 11);
    services.isShortcutRefused = [](const Shortcut& shortcut) {
        // This is the shortcut of the left half layout, shown further down as Control+Alt+Left.
        // The right half row is checked to be unaffected.
        return shortcut == Shortcut { 123, Shortcut::control | Shortcut::option };
    };
    EXPECT_EQ(find(catalogue().windowCommands(), "window.leftHalf")->accessory,
        std::optional(*WindowLayout(WindowLayout::leftHalf).defaultShortcutHint() + " — Taken by another program"));
    EXPECT_EQ(find(catalogue().windowCommands(), "window.rightHalf")->accessory,
        WindowLayout(WindowLayout::rightHalf).defaultShortcutHint());
    const auto leftKeys = find(catalogue().windowCommands(), "window.leftHalf")->accessoryKeys;
    ASSERT_TRUE(leftKeys);
    EXPECT_EQ(leftKeys->keys, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Left));
    EXPECT_FALSE(leftKeys->isAvailable);
    // Each listed combination must survive the conversion to a Shortcut and back. If a combination
    // has no Shortcut, value_or supplies one without modifiers, so the comparison fails with the
    // layout's name instead of reading an empty optional.
    for (const CommandCatalogue::WindowShortcut& row : CommandCatalogue::windowShortcuts())
        EXPECT_EQ(Shortcut::fromCombination(row.keys).value_or(Shortcut { 52, 0 }).combination(), row.keys)
            << row.layout.rawValue().toStdString();
    // Switching window shortcuts off removes the hints, while the rows themselves can still be
    // performed, as the rest of the test shows.
    preferences.setWindowShortcutsEnabled(false);
    for (const ResultItem& item : catalogue().windowCommands())
        EXPECT_FALSE(item.accessory.has_value()) << item.id.toStdString();

    // These rows are built once, before both changes of the gap. The moves below must nevertheless
    // carry 8 and then 12, so the gap can't be captured while building.
    items = catalogue().windowCommands();
    preferences.setWindowGap(8);
    EXPECT_EQ(perform(items, "window.leftHalf"), ActionOutcome::stay());
    // The panel closes and the previous application is activated right away, so that it is in
    // front by the time the delayed move happens.
    EXPECT_EQ(platform.log, (QStringList { "close", "activate editor" }));
    EXPECT_TRUE(moves.empty()) << "the move waits for the panel to go";
    ASSERT_TRUE(QTest::qWaitFor([&] { return moves.size() == 1; }, 2000));
    preferences.setWindowGap(12);
    perform(items, "window.maximize");
    ASSERT_TRUE(QTest::qWaitFor([&] { return moves.size() == 2; }, 2000));
    EXPECT_EQ(moves, (std::vector<std::pair<QString, double>> { { "leftHalf", 8 }, { "maximize", 12 } }));

    // Only a missing permission reaches the user; a missing window does nothing.
    for (const auto kind : { WindowManager::Failure::Kind::noWindow, WindowManager::Failure::Kind::noPermission }) {
        // The callback reads this member when the move is made, so it must be set before the row
        // is performed.
        moveFailure = kind;
        platform.log.clear();
        perform(items, "window.center");
        // n is captured when the lambda is created, while the move is still waiting for the event
        // loop. A failing move is recorded too, so the size grows by one for both kinds.
        ASSERT_TRUE(QTest::qWaitFor([&, n = moves.size()] { return moves.size() == n + 1; }, 2000));
        EXPECT_EQ(platform.entries("needs permissions").size(), kind == WindowManager::Failure::Kind::noPermission ? 1 : 0);
    }
}

// Declining and accepting both close the panel; the answer decides only whether the operation
// runs.
TEST_F(CommandCatalogueTest, DestructiveRowsRunOnlyAfterConfirmationAndAlwaysClose)
{
    const QList<ResultItem> items = catalogue().systemCommands();
    QStringList destructive;
    for (const ResultItem& item : items)
        if (item.actions[0].isDestructive)
            destructive << item.id;
    // Quit All is confirmed like the four power and trash rows. Sleep, Eject and the others run
    // without a question.
    EXPECT_EQ(destructive, (QStringList { "sys.restart", "sys.shutdown", "sys.logout", "sys.trash", "sys.quitall" }));

    confirm.answer = false;
    EXPECT_EQ(perform(items, "sys.trash"), ActionOutcome::close());
    EXPECT_TRUE(system.performed.empty());
    // The recorded question joins title, explanation and button caption with " | ".
    EXPECT_EQ(confirm.asked, QStringList { "Empty Trash? | Items in the Trash will be permanently deleted. This can't be "
                                           "undone. | Empty Trash" });

    // From here on each question is accepted, and the table mixes destructive and plain rows
    // because both must end in exactly one operation.
    confirm.answer = true;
    const struct {
        const char* id;
        SystemOperation operation;
    } cases[] = { { "sys.restart", SystemOperation::restart }, { "sys.shutdown", SystemOperation::shutDown },
        { "sys.logout", SystemOperation::logOut }, { "sys.trash", SystemOperation::emptyTrash },
        { "sys.sleep", SystemOperation::sleep }, { "sys.displaysleep", SystemOperation::sleepDisplays },
        { "sys.hidden", SystemOperation::toggleHiddenFiles }, { "sys.eject", SystemOperation::ejectAllDisks },
        { "sys.screensaver", SystemOperation::startScreenSaver }, { "sys.settings", SystemOperation::openSettings } };
    for (const auto& c : cases) {
        system.performed.clear();
        EXPECT_EQ(perform(items, c.id), ActionOutcome::close()) << c.id;
        EXPECT_EQ(system.performed, std::vector { c.operation }) << c.id;
    }
    // asked still holds the earlier questions, so this looks for one entry instead of comparing
    // the whole list.
    EXPECT_TRUE(confirm.asked.contains(QStringLiteral("Restart? | Open apps will be asked to quit. | Restart")));

    // The screen locks once the panel is gone.
    system.performed.clear();
    // Unlike the rows in the table, locking is deferred: the outcome asks for the panel to close,
    // and the operation follows from the event loop.
    EXPECT_EQ(perform(items, "sys.lock"), ActionOutcome::close());
    EXPECT_TRUE(system.performed.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !system.performed.empty(); }, 2000));
    EXPECT_EQ(system.performed, std::vector { SystemOperation::lockScreen });
}

// Quitting works per process and hiding per entry, and each spares different applications. The
// running list is arranged to show both.
TEST_F(CommandCatalogueTest, QuitAllSparesTheFileManagerAndUsAndHideOthersKeepsThePreviousApplication)
{
    // The editor appears twice with pid 41, as an application with two windows would, and one
    // entry carries this process's own pid.
    running = { application("org.gnome.Nautilus", 40), application("org.gnome.TextEditor", 41),
        application("org.gnome.TextEditor", 41), application("vantrel", ::getpid()), application("firefox", 42) };
    const QList<ResultItem> items = catalogue().systemCommands();
    platform.log.clear();
    perform(items, "sys.quitall");
    // Two quits remain out of five entries: the file manager and this process are skipped, and the
    // second entry with pid 41 is not asked again.
    EXPECT_EQ(platform.log, (QStringList { "quit org.gnome.TextEditor", "quit firefox" }));

    // The previous application travels as a QVariant holding a RunningApplication. Hide Others
    // must leave it visible.
    model->setPreviousApp(QVariant::fromValue(application("firefox", 42)));
    const QList<ResultItem> rebuilt = catalogue().systemCommands();
    platform.log.clear();
    perform(rebuilt, "sys.hideothers");
    // The file manager is hidden here, though Quit All spares it, and the editor is hidden once
    // per entry. This process and the previous application are left out.
    EXPECT_EQ(platform.log,
        (QStringList { "hide org.gnome.Nautilus", "hide org.gnome.TextEditor", "hide org.gnome.TextEditor" }));
}

// Three folders are tried in turn: an empty one, one with a script command of its own, and one
// that doesn't exist. In each the folder is opened.
TEST_F(CommandCatalogueTest, OpenScriptsFolderWritesTheExampleOnlyIntoAFolderWithoutScripts)
{
    const QString folder = home.path() + QStringLiteral("/Scripts");
    ASSERT_TRUE(QDir().mkpath(folder));
    preferences.setScriptsFolder(folder);
    const QString example = folder + QStringLiteral("/say-hello.sh");

    EXPECT_EQ(perform(catalogue().builtInCommands(), "cmd.scripts"), ActionOutcome::close());
    EXPECT_EQ(platform.log, QStringList { "open folder " + folder });
    QFile written(example);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), ScriptCommand::example());
    // Qt spells permissions as hex digits. The mask keeps user, group and others and drops the
    // separate owner digit, so 0x0755 means rwxr-xr-x: the example must be executable to run as a
    // script.
    EXPECT_EQ(QFileInfo(example).permissions() & 0x0777, QFile::Permissions(0x0755));

    // With the example already there, or another script command, nothing is written.
    QFile::remove(example);
    // The example is removed first, so if it exists later it was written again. This script's
    // title line is what makes it a script command.
    QFile script(folder + QStringLiteral("/mine.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n# @vantrel.title Mine\necho hi\n");
    // Closing flushes the text to disk, so that the catalogue can read the title line when it
    // looks through the folder.
    script.close();
    perform(catalogue().builtInCommands(), "cmd.scripts");
    EXPECT_FALSE(QFile::exists(example));

    // A missing folder is still handed to the file manager, and nothing is created.
    preferences.setScriptsFolder(home.path() + QStringLiteral("/Missing"));
    platform.log.clear();
    perform(catalogue().builtInCommands(), "cmd.scripts");
    EXPECT_EQ(platform.log, QStringList { "open folder " + home.path() + "/Missing" });
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Missing")));
}

// Rows may still be on their way when the model is destroyed, so their actions must notice that it
// is gone and still return their usual outcome.
TEST_F(CommandCatalogueTest, ActionsOutliveTheModelAndStillAnswer)
{
    const QList<ResultItem> items = catalogue().commandItems();
    // Destroys the model while the rows built from it stay alive in items.
    model.reset();
    EXPECT_EQ(perform(items, "cmd.ai"), ActionOutcome::switchMode(LauncherMode::aiChat()));
    EXPECT_EQ(perform(items, "cmd.note"), ActionOutcome::close());
    // Nobody is left to confirm, so nothing destructive runs.
    system.performed.clear();
    // Emptying the trash normally asks through the model. Without it the question is never put,
    // and a missing answer counts as a refusal.
    EXPECT_EQ(perform(items, "sys.trash"), ActionOutcome::close());
    EXPECT_TRUE(system.performed.empty());
    EXPECT_TRUE(confirm.asked.isEmpty());
}
