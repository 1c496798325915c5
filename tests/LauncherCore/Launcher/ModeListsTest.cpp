/*
 * Checks the panel's special lists (clipboard history, files, snippets, processes, AI commands and
 * saved chats) with the rows they show and what their actions do. Each fixture fills the source of
 * its list first: copy() adds clipboard entries with chosen times, MonitorModeTest writes a small
 * process tree, and AIModesTest starts a local AI server and stores a provider and commands. A
 * test then switches the mode, sets a query, reads the rows through the fixture's lookups and runs
 * actions by their titles. Results that arrive later, such as files, process samples, AI answers
 * and screen pictures, are waited for through the event loop.
 */
#include "LauncherTestSupport.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "support/MetricsFixtureTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>

namespace {

class ModeListsTest : public LauncherFixture {
protected:
    // Adds an entry with the time `at`, so a test controls both its place in the list and its age.
    // Returns the new row's id, or 0 after a failure that the EXPECT has reported; ASSERT cannot
    // be used in a function that returns a value.
    std::int64_t copy(const QString& text, const QDateTime& at, ClipboardItem::Kind kind = ClipboardItem::Kind::text,
                      const std::optional<QString>& source = std::nullopt)
    {
        const auto added = clipboard->add(kind, text, std::nullopt, source, std::nullopt, at);
        EXPECT_TRUE(added && *added);
        return added && *added ? **added : 0;
    }

    void writeFile(const QString& relative)
    {
        const QString path = home.path() + "/" + relative;
        // Creates the folders on the way, so a relative path such as "many/budget-1.txt" works in
        // an empty home.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
};

TEST_F(ModeListsTest, ClipboardListsUpToThreeHundredRowsWithTheirActions)
{
    makeModel();
    model->setMode(LauncherMode::clipboard());
    ASSERT_EQ(sectionIDs(), QStringList({ "clipboard" })) << "an empty history still gives its section";
    EXPECT_FALSE(section("clipboard")->title);
    EXPECT_TRUE(ids("clipboard").isEmpty());

    // Makes 301 entries, one more than the list shows. Each is a second older than the one before,
    // from an hour back, so the last one made is the oldest.
    const QDateTime now = clock.now();
    for (int i = 0; i < 301; ++i)
        copy(QString("entry %1").arg(i), now.addSecs(-3600 - i));
    model->refresh();
    EXPECT_EQ(ids("clipboard").size(), 300);
    EXPECT_EQ(section("clipboard")->title, "300 items");

    // Has leading spaces, a line break and more than 200 characters, to show what the title
    // changes and the detail keeps.
    const QString longLine = "  first line\nsecond line " + QString(300, 'x');
    const std::int64_t text = copy(longLine, now.addSecs(-5 * 60), ClipboardItem::Kind::text, QString("Editor"));
    const std::int64_t pinned = copy("keep me", now.addDays(-1));
    clipboard->setPinned(true, pinned);
    model->setQuery("line");
    ASSERT_EQ(ids("clipboard"), QStringList({ "clip." + QString::number(text) }));
    // The local variable hides the fixture's row() from its own initializer on, hence the
    // `this->`.
    const ResultItem row = *this->row("clip." + QString::number(text));
    // The title drops the leading spaces, turns the line break into a space and stops at 200
    // characters: the 23 of "first line second line " and then 177 times "x". The detail below
    // keeps the text unchanged.
    EXPECT_EQ(row.title, ("first line second line " + QString(300, 'x')).left(200));
    EXPECT_EQ(row.subtitle, "Editor · 5 minutes ago");
    EXPECT_EQ(row.detail, ResultDetail::text(longLine));
    EXPECT_EQ(row.kind, "Text");
    EXPECT_EQ(section("clipboard")->title, "1 items");
    EXPECT_EQ(actionTitles(row), QStringList({ "Paste", "Copy", "Pin", "Paste as Plain Text", "Ask AI About This", "Delete",
                                               "Delete All Unpinned…" }));

    model->setQuery("keep");
    const ResultItem kept = *this->row("clip." + QString::number(pinned));
    EXPECT_EQ(kept.accessory, "📌");
    EXPECT_EQ(kept.subtitle, "yesterday");
    EXPECT_EQ(actionTitles(kept).value(2), "Unpin");

    // Paste puts the text back and pastes; delete all unpinned asks first and keeps pins.
    model->runPrimary();
    EXPECT_EQ(platform.log.mid(platform.log.size() - 3), QStringList({ "copy keep me", "close", "paste into editor" }));
    // With a refusal nothing may be deleted. The store still holds 301 + 2 = 303 entries, counted
    // with a limit of 1000 because the list itself stops at 300.
    confirm.answer = false;
    runAction("clip." + QString::number(pinned), "Delete All Unpinned…");
    EXPECT_EQ(clipboard->items({}, 1000).size(), 303);
    confirm.answer = true;
    runAction("clip." + QString::number(pinned), "Delete All Unpinned…");
    EXPECT_EQ(confirm.asked.last(), "Delete all unpinned clipboard history? | This can't be undone. Pinned items are kept. | Delete");
    // Without a query the list shows all that is left, so the pinned row alone proves that the
    // rest is gone.
    model->setQuery("");
    EXPECT_EQ(ids("clipboard"), QStringList({ "clip." + QString::number(pinned) }));

    // The new state is read without a refresh in between: these actions have to rebuild the list
    // themselves.
    runAction("clip." + QString::number(pinned), "Unpin");
    EXPECT_FALSE(this->row("clip." + QString::number(pinned))->accessory);
    runAction("clip." + QString::number(pinned), "Delete");
    EXPECT_TRUE(ids("clipboard").isEmpty());
}

TEST_F(ModeListsTest, WritingARowBackPutsItsKindOnTheClipboard)
{
    makeModel();
    const QString imageName = QString(64, 'a') + ".png";
    // Builds an item by hand, without the store, because write() is tested on its own here.
    const auto clip = [](ClipboardItem::Kind kind, const QString& text, std::optional<QString> image = std::nullopt) {
        ClipboardItem item;
        item.kind = kind;
        item.text = text;
        item.imagePath = std::move(image);
        return item;
    };
    struct Case {
        ClipboardItem item;
        QStringList written;
    };
    // Text and colours are written as text, a file as a file, and an image by its path, where the
    // stored name is joined to the folder for clipboard images. An image without a stored name has
    // nothing to write, so the log stays empty.
    const QList<Case> cases {
        { clip(ClipboardItem::Kind::text, "hello"), { "copy hello" } },
        { clip(ClipboardItem::Kind::color, "#FF8800"), { "copy #FF8800" } },
        { clip(ClipboardItem::Kind::file, "/home/ada/notes.txt"), { "copy file /home/ada/notes.txt" } },
        { clip(ClipboardItem::Kind::image, "Image 10×10", imageName),
          { "copy image " + LauncherPaths::clipboardImages() + "/" + imageName } },
        { clip(ClipboardItem::Kind::image, "Image 10×10"), {} },
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison covers that single write.
        platform.log.clear();
        model->write(c.item);
        EXPECT_EQ(platform.log, c.written) << c.item.text.toStdString();
    }
}

TEST_F(ModeListsTest, AskingAIAboutAClipboardRowStartsAnEmptyChatWithItsText)
{
    makeModel();
    const std::int64_t link = copy("https://example.org", clock.now(), ClipboardItem::Kind::link);
    // Left over on purpose: the new chat has to start without the selection of an earlier one.
    model->chat().setSelection(QString("old selection"));
    model->setMode(LauncherMode::clipboard());
    runAction("clip." + QString::number(link), "Ask AI About This");
    EXPECT_EQ(model->mode(), LauncherMode::aiChat());
    EXPECT_TRUE(model->chat().turns().isEmpty());
    EXPECT_TRUE(model->chat().attachments().isEmpty());
    // The copied text waits as context for the first question. It is not sent yet, which is why
    // the chat has no turns.
    EXPECT_EQ(model->chat().pendingContext(), "https://example.org");
    EXPECT_FALSE(model->chat().selection());
}

TEST_F(ModeListsTest, AHugeCopyIsListedByItsStartAndWrittenBackWhole)
{
    makeModel();
    // The two ends can be told apart: the beginning shows up in the listed detail, and the end is
    // what the query finds although the detail is cut off long before it.
    const QString huge = "start of it " + QString(3'000'000, 'x') + " the end";
    const std::int64_t id = copy(huge, clock.now());
    // Its end is found once the history has indexed the whole text.
    clipboard->waitUntilIdle();
    model->setMode(LauncherMode::clipboard());
    model->setQuery("the end");
    const std::optional<ResultItem> listedRow = row("clip." + QString::number(id));
    ASSERT_TRUE(listedRow && listedRow->detail);
    const QString detail = listedRow->detail->value();
    EXPECT_LE(detail.size(), ClipboardStore::listingTextCharacters + 1);
    EXPECT_TRUE(detail.startsWith("start of it "));

    for (const char* action : { "Paste", "Copy", "Paste as Plain Text" }) {
        // Reset in each round, so the text left by the previous action cannot make this one pass.
        platform.clipboard.reset();
        model->setMode(LauncherMode::clipboard());
        model->setQuery("the end");
        runAction("clip." + QString::number(id), action);
        // The row carries only the start of the text, so the action has to fetch the whole text
        // from the store to pass.
        EXPECT_EQ(platform.clipboard, huge) << action;
    }
    model->setMode(LauncherMode::clipboard());
    runAction("clip." + QString::number(id), "Ask AI About This");
    EXPECT_EQ(model->chat().pendingContext(), huge);

    // A row deleted after it was listed writes nothing rather than a part of it.
    model->setMode(LauncherMode::clipboard());
    const std::optional<ResultItem> kept = row("clip." + QString::number(id));
    ASSERT_TRUE(kept);
    // Removes the entry straight from the store, behind the back of the copied row, whose actions
    // still refer to it.
    clipboard->remove(id);
    platform.clipboard = "precious";
    // Performed directly and not through runAction(), which looks the row up in the current list.
    for (const ItemAction& action : kept->actions) {
        if (action.title == u"Paste")
            action.perform();
    }
    EXPECT_EQ(platform.clipboard, "precious");
}

TEST_F(ModeListsTest, FileSearchModeNeedsTwoCharactersAndCountsItsResults)
{
    // One file more than the 60 rows the list shows, so that the title has to say "60+".
    for (int i = 0; i < 61; ++i)
        writeFile(QString("many/budget-%1.txt").arg(i));
    writeFile("one/quarterly.pdf");
    makeModel();
    model->setMode(LauncherMode::files());

    // The second query is long enough but gives no section either.
    for (const QString& query : { QString("b"), QString("show me my files") }) {
        model->setQuery(query);
        EXPECT_TRUE(model->sections().isEmpty()) << query.toStdString();
    }

    model->setQuery("quarterly");
    ASSERT_EQ(sectionIDs(), QStringList({ "files" }));
    EXPECT_FALSE(section("files")->title) << "no title until results arrive";
    clock.advance(180ms);
    // In this mode the section is there before its results, so waiting for the section would end
    // at once; the test waits for rows instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ids("files").isEmpty(); }, 5000));
    EXPECT_EQ(section("files")->title, "1 files · named “quarterly”");

    model->setQuery("budget");
    clock.advance(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ids("files").isEmpty(); }, 5000));
    EXPECT_EQ(ids("files").size(), 60);
    EXPECT_TRUE(section("files")->title->startsWith("60+ files · ")) << section("files")->title->toStdString();
}

TEST_F(ModeListsTest, SnippetModeMatchesNameKeywordOrTextInStoredOrder)
{
    // "street" is in the text of the first two snippets and in no name or keyword, so that query
    // proves the search of the text. "TY" finds ";ty" whatever the case.
    const Snippet address { QUuid::createUuid(), "Home address", ";addr", "1 Main Street" };
    const Snippet thanks { QUuid::createUuid(), "Thanks", ";ty", "Thank you for the street party" };
    const Snippet shrug { QUuid::createUuid(), "Shrug", "", "¯\\_(ツ)_/¯" };
    preferences.setSnippets({ address, thanks, shrug });
    makeModel();
    model->setMode(LauncherMode::snippets());
    EXPECT_EQ(ids("snippets").size(), 3);
    EXPECT_FALSE(section("snippets")->title);

    struct Case {
        QString query;
        QList<Snippet> expected;
    };
    for (const Case& c : QList<Case> { { "street", { address, thanks } }, { "TY", { thanks } }, { "shr", { shrug } },
                                       { "nothing here", {} } }) {
        model->setQuery(c.query);
        QStringList expected;
        // A row's id is built from the snippet's UUID, without braces and in capitals.
        for (const Snippet& snippet : c.expected)
            expected << "snippet." + snippet.id.toString(QUuid::WithoutBraces).toUpper();
        EXPECT_EQ(ids("snippets"), expected) << c.query.toStdString();
    }
    model->setQuery("shrug");
    EXPECT_FALSE(model->allItems().first().accessory) << "no keyword, no accessory";
}

// Runs the monitor on a process tree written by the test, so the processes, their names and their
// memory are the same on any machine.
class MonitorModeTest : public ModeListsTest {
protected:
    void SetUp() override
    {
        tree.write("proc/stat", "cpu  0 0 0 0\n");
        tree.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 400 kB\n");
        // Writes 45 processes, 100 to 144, which is more than the 40 rows of the list. Number 120
        // alone has another name, so that one query can single it out.
        for (int pid = 100; pid < 145; ++pid) {
            const QByteArray name = pid == 120 ? "Firefox-bin" : "worker" + QByteArray::number(pid);
            // The line follows the layout of /proc/PID/stat. Field 24, here 2560, is the resident
            // memory in pages: with pages of 4096 bytes that makes 10,485,760 bytes, which the
            // list shows as "10 MB".
            tree.write(QStringLiteral("proc/%1/stat").arg(pid),
                       QByteArray::number(pid) + " (" + name + ") S 1 1 1 0 -1 0 0 0 0 0 10 0 0 0 20 0 1 0 500 1000000 2560 0 0 0\n");
        }
    }

    // Opens the monitor and returns once its first sample has produced rows. SetUp() has written
    // the tree by then. A test may pass its own `terminate`, so that no real process is signalled.
    void startMonitor(LauncherModel::TerminateProcess terminate = {})
    {
        LauncherModel::Services services;
        services.monitor = SystemMonitorModel::Options { tree.environment(), QStringLiteral("/"), 10s };
        services.terminateProcess = std::move(terminate);
        makeModel(std::move(services));
        model->setMode(LauncherMode::monitor());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ids("processes").isEmpty(); }, 5000));
    }

    MetricsFixtureTree tree;
};

TEST_F(MonitorModeTest, ListsFortyProcessesFilteredByName)
{
    startMonitor();
    EXPECT_EQ(section("processes")->title, "Top processes");
    EXPECT_EQ(ids("processes").size(), 40);
    model->setQuery("FIREFOX");
    ASSERT_EQ(ids("processes"), QStringList({ "proc.120" }));
    const ResultItem row = *this->row("proc.120");
    EXPECT_EQ(row.subtitle, "PID 120");
    // The counters in the tree do not change between samples, so no process shows any use of the
    // processor.
    EXPECT_EQ(row.kind, "0.0% CPU");
    EXPECT_EQ(row.icon, ItemIcon::symbol("gearshape", "gray"));
    // Memory in binary units without a trailing ".0".
    EXPECT_EQ(row.accessory, "10 MB");

    model->setMode(LauncherMode::root());
    EXPECT_FALSE(model->monitor().isRunning()) << "sampling ends when the monitor is left";
}

TEST_F(MonitorModeTest, QuitProcessAsksThenReportsWhatTheSignalDid)
{
    QList<int> signalled;
    // Captured by reference below, so assigning an error later changes what the next call returns.
    // Until then it holds success.
    std::expected<void, VantrelError> answer;
    startMonitor([&](const ProcessSample& process) {
        signalled << process.id;
        return answer;
    });
    model->setQuery("firefox");

    confirm.answer = false;
    model->runPrimary();
    // A refused question must stop the action before the terminate function is reached.
    EXPECT_TRUE(signalled.isEmpty());
    EXPECT_EQ(confirm.asked.last(), "Quit Firefox-bin? | Unsaved work in this process may be lost. | Quit");

    confirm.answer = true;
    model->runPrimary();
    EXPECT_EQ(signalled, QList<int>({ 120 }));
    EXPECT_EQ(model->toast(), "Sent quit to Firefox-bin");

    answer = std::unexpected(VantrelError::staleItem("Firefox-bin has already quit."));
    // The same row runs again with the error set, and the toast shows the error's own message in
    // place of the success text.
    model->runPrimary();
    EXPECT_EQ(model->toast(), "Firefox-bin has already quit.") << "a failed signal is not reported as sent";
}

TEST_F(ModeListsTest, QuitProcessSignalsARealChildButNeverInitOrItself)
{
    makeModel();
    QProcess child;
    // A real process that would run for 30 seconds, so its end within the 5 seconds below can only
    // come from the signal.
    child.start("sleep", { "30" });
    ASSERT_TRUE(child.waitForStarted());

    struct Case {
        qint64 pid;
        bool sent;
    };
    // Process 1 and the test program itself must be turned down with an error. If either check
    // were missing, the test could end its own run.
    const QList<Case> cases {
        { 1, false },
        { QCoreApplication::applicationPid(), false },
        { child.processId(), true },
    };
    for (const Case& c : cases) {
        ProcessSample process;
        process.id = std::int32_t(c.pid);
        process.name = "sleeper";
        // Calls the model's own terminate function directly, so no confirmation is asked.
        const std::expected<void, VantrelError> result = model->terminate(process);
        EXPECT_EQ(result.has_value(), c.sent) << c.pid;
    }
    ASSERT_TRUE(child.waitForFinished(5000));
    // QProcess reports an end by a signal as a crash, and on Unix the exit code is then the
    // signal's number. Together the two checks show that SIGTERM was sent and not a harder signal.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.exitCode(), SIGTERM);
}

// ---- AI on a selection and saved chats ----

class AIModesTest : public ModeListsTest {
protected:
    // The order counts: the server has to run before its address goes into the provider, and
    // provider and commands are stored before the model is made. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(ai.start());
        preferences.setCustomProviders(
            { AIProvider { "fake", "Fake", AIProvider::Kind::openAICompatible, ai.url("/v1"), true, "fake-model" } });
        preferences.setSelectedProviderID("fake");
        // The last field says whether a command replaces the selection, which only "fix" does.
        // "explain" names its own provider and model; the other two leave them empty and use the
        // selected provider.
        preferences.setAiCommands({
            AICommand { "fix", "Fix Grammar", "Fix the grammar.", "checkmark", "", "", true },
            AICommand { "explain", "Explain", "Explain this.", "questionmark", "fake", "other-model", false },
            AICommand { "summarize", "Summarize", "Summarize.", "list.bullet", "", "", false },
        });
        makeModel();
        // Answers for any provider, so the tests need no stored key.
        model->chat().setKeyLookup([](const QString&) { return std::optional<QString>("sk-test"); });
        answer({ "Better ", "text" });
    }

    // Sets the streamed answer, one event for each chunk. Tests call it again to change what the
    // following requests get.
    void answer(const QStringList& chunks)
    {
        ai.on("POST", "/v1/chat/completions", FakeResponse::sse(FakeResponse::openAIEvents(chunks)));
    }

    FakeAIServer ai;
};

TEST_F(AIModesTest, SelectionModeListsCommandsAndTheTypedInstruction)
{
    const QString selection = "line one\nline two " + QString(60, 'y');
    model->setMode(LauncherMode::aiSelection(selection));
    // The title puts the selection on one line and cuts it at 60 characters: the 18 of "line one
    // line two " and then 42 times "y", followed by an ellipsis. A short selection such as "short"
    // is shown whole and without one.
    EXPECT_EQ(section("ai")->title, "Selected: " + ("line one line two " + QString(60, 'y')).left(60) + "…");
    EXPECT_EQ(ids("ai"), QStringList({ "ai.fix", "ai.explain", "ai.summarize" }));
    EXPECT_EQ(row("ai.fix")->subtitle, "Replaces the selection");
    EXPECT_FALSE(row("ai.explain")->subtitle);

    model->setQuery("  sum ");
    // The typed text is trimmed to "sum". It heads the list as an instruction of its own, and the
    // commands that match it follow.
    EXPECT_EQ(ids("ai"), QStringList({ "ai.custom", "ai.summarize" }));
    EXPECT_EQ(row("ai.custom")->title, "“sum”");

    model->setMode(LauncherMode::aiSelection("short"));
    EXPECT_EQ(section("ai")->title, "Selected: short");
    model->setQuery("make it shorter");
    // The typed instruction is the first row and therefore selected, so it is what runs.
    model->runPrimary();
    EXPECT_EQ(model->mode(), LauncherMode::aiChat());
    ASSERT_FALSE(model->chat().turns().isEmpty());
    // The model receives the instruction with the selection wrapped behind it, while the chat
    // shows the user the instruction alone.
    EXPECT_EQ(model->chat().turns().first().text, "make it shorter\n\n<text>\nshort\n</text>");
    EXPECT_EQ(model->chat().turns().first().shownText(), "make it shorter");
    EXPECT_EQ(model->chat().selection(), "short");
    EXPECT_FALSE(model->chat().providerOverride());
}

TEST_F(AIModesTest, CommandsOpenTheChatOrReplaceTheSelection)
{
    model->setMode(LauncherMode::aiSelection("teh text"));
    runAction("ai.explain", "Explain");
    EXPECT_EQ(model->mode(), LauncherMode::aiChat());
    EXPECT_EQ(model->chat().turns().first().shownText(), "Explain");
    EXPECT_EQ(model->chat().providerOverride(), (AIChatModel::ProviderOverride { "fake", "other-model" }));
    // The request of "Explain" may still be running; it is stopped before the next command uses
    // the chat.
    model->chat().cancel();

    // "Open in Chat" opens the chat even for a command that replaces the selection.
    model->setMode(LauncherMode::aiSelection("teh text"));
    runAction("ai.fix", "Open in Chat");
    EXPECT_EQ(model->mode(), LauncherMode::aiChat());
    EXPECT_FALSE(model->chat().providerOverride());
    // Empties the chat, so the check after the loop can prove that the replacements added nothing
    // to it.
    model->chat().newChat();

    struct Case {
        QStringList answer;
        bool trusted;
        QStringList effects;
    };
    // The effects listed are those after the "close". A blank answer must neither be copied nor
    // pasted, since it would wipe out the user's selection.
    const QList<Case> cases {
        { { "Better ", "text" }, true, { "copy Better text", "paste into editor" } },
        { { "Better ", "text" }, false, { "copy Better text", "needs permissions" } },
        { { "  " }, true, {} },
    };
    for (const Case& c : cases) {
        answer(c.answer);
        platform.trusted = c.trusted;
        model->setMode(LauncherMode::aiSelection("teh text"));
        // Cleared after the mode change and before the run, so the log holds this case's effects
        // and nothing else.
        platform.log.clear();
        const int before = ai.requestCount();
        runAction("ai.fix", "Fix Grammar");
        // Checked before the event loop runs again, so the panel has closed without waiting for
        // the answer.
        EXPECT_EQ(platform.log, QStringList({ "close" })) << "the panel hides at once";
        // The log has to grow to "close" plus the expected effects. For the blank answer "close"
        // alone is enough, so there the wait ends with the arrival of the request, and the 200 ms
        // that follow give a wrong copy or paste time to appear.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ai.requestCount() > before && platform.log.size() > c.effects.size(); }, 5000));
        QTest::qWait(200);
        EXPECT_EQ(platform.log.mid(1), c.effects) << c.answer.join("").toStdString();
    }
    EXPECT_TRUE(model->chat().turns().isEmpty()) << "a replacement leaves no trace in the chat";

    // A failing request beeps and pastes nothing.
    ai.on("POST", "/v1/chat/completions", FakeResponse::json(500, { { "error", QJsonObject { { "message", "down" } } } }));
    platform.log.clear();
    // Called directly and not through a row, so no "close" is logged and the beep is the sole
    // entry.
    model->replaceSelection(preferences.aiCommands().first(), "teh text");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.log.isEmpty(); }, 5000));
    EXPECT_EQ(platform.log, QStringList({ "beep" }));
}

TEST_F(AIModesTest, TabSendsTheTypedTextToANewChat)
{
    model->setQuery("   ");
    model->askAIWithQuery();
    EXPECT_EQ(model->mode(), LauncherMode::root()) << "nothing typed, nothing asked";

    // Left over from an earlier question; a new chat started from the root list must not send it
    // along.
    model->chat().setPendingContext(QString("stale context"));
    model->setQuery("why is the sky blue");
    model->askAIWithQuery();
    EXPECT_EQ(model->mode(), LauncherMode::aiChat());
    ASSERT_FALSE(model->chat().turns().isEmpty());
    EXPECT_EQ(model->chat().turns().first().text, "why is the sky blue") << "the old context is not carried over";
    EXPECT_EQ(model->query(), "");

    // The panel is in the chat by now, where askAIWithQuery() must not start another chat: the
    // first turn is still the old question.
    model->setQuery("more");
    model->askAIWithQuery();
    EXPECT_EQ(model->chat().turns().first().text, "why is the sky blue") << "only the root mode sends";
}

TEST_F(AIModesTest, HistoryListsSavedChatsNewestFirst)
{
    const QDateTime now = clock.now();
    QList<AIConversation> conversations;
    // Saves 150 chats, more than the 100 that are listed. Chat 0 is two hours old and the newest
    // of them, and each one after it is a second older.
    for (int i = 0; i < 150; ++i) {
        conversations << AIConversation { QUuid::createUuid(), QString("Chat %1").arg(i), "general",
                                          { AIMessage { AIMessage::Role::user, "question", {} },
                                            AIMessage { AIMessage::Role::assistant, QString("answer %1").arg(i), {} } },
                                          now.addSecs(-7200 - i) };
        model->chat().history().save(conversations.last());
    }
    // Names an agent that does not exist and has a question but no answer. At one minute old it is
    // newer than the other chats and comes first.
    const AIConversation orphan { QUuid::createUuid(), "Lonely", "removed-agent",
                                  { AIMessage { AIMessage::Role::user, "only a question", {} } }, now.addSecs(-60) };
    model->chat().history().save(orphan);

    model->setMode(LauncherMode::aiHistory());
    EXPECT_EQ(ids("history").size(), 100);
    EXPECT_EQ(section("history")->title, "100 chats");
    const QString orphanID = "chat." + orphan.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(ids("history").first(), orphanID);

    const ResultItem lonely = *row(orphanID);
    // With an unknown agent the subtitle gives the age alone, where the other chats begin with the
    // agent's name.
    EXPECT_EQ(lonely.subtitle, "1 minute ago");
    EXPECT_EQ(lonely.kind, "1 messages");
    EXPECT_EQ(lonely.icon.text(), "bubble.left.and.bubble.right");
    // Row 1 is chat 0, the newest after the lonely one: 7200 seconds make the "2 hours ago", and
    // the detail is its last answer.
    const ResultItem first = *row(ids("history").value(1));
    EXPECT_EQ(first.subtitle, "Assistant · 2 hours ago");
    EXPECT_EQ(first.detail, ResultDetail::text("answer 0"));

    // Copying the answer of a chat without one leaves the clipboard alone.
    platform.clipboard = "precious";
    runAction(orphanID, "Copy Last Answer");
    EXPECT_EQ(platform.clipboard, "precious");
    runAction(ids("history").value(1), "Copy Last Answer");
    EXPECT_EQ(platform.clipboard, "answer 0");

    model->setQuery("lonely");
    EXPECT_EQ(ids("history"), QStringList({ orphanID }));
    runAction(orphanID, "Delete Chat");
    EXPECT_TRUE(ids("history").isEmpty());
    EXPECT_FALSE(section("history")->title);

    model->setQuery("");
    runAction(ids("history").first(), "Continue Chat");
    EXPECT_EQ(model->mode(), LauncherMode::aiChat());
    // The lonely chat has been deleted, so the first row is chat 0 again, the first one saved. Its
    // question and answer come back as two turns.
    EXPECT_EQ(model->chat().conversationID(), conversations.first().id);
    EXPECT_EQ(model->chat().turns().size(), 2);
}

TEST_F(AIModesTest, ScreenQuestionsNeedCaptureAndReportFailures)
{
    platform.screenCapture = false;
    model->chat().setSelection(QString("kept"));
    model->askAboutScreen();
    model->attachScreenToChat();
    // A capture would be answered through the event loop, so it gets a moment to turn up before
    // the log is checked.
    QTest::qWait(50);
    EXPECT_EQ(platform.log, QStringList({ "needs permissions", "needs permissions" }));
    // Without permission no new chat is started, and the selection of the current one stays as it
    // was.
    EXPECT_EQ(model->chat().selection(), "kept");
    EXPECT_EQ(model->mode(), LauncherMode::root());

    platform.screenCapture = true;
    // Capture is allowed now but yields no picture, which is a different failure: the chat opens
    // and a toast tells the reason.
    platform.picture = std::nullopt;
    model->askAboutScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mode() == LauncherMode::aiChat(); }, 2000));
    EXPECT_EQ(model->toast(), "Couldn't capture the screen");
    EXPECT_FALSE(model->chat().selection()) << "a new chat was started all the same";
    EXPECT_TRUE(model->chat().attachments().isEmpty());

    platform.picture = QByteArray("JPEG");
    // Starts a new chat with one picture. attachScreenToChat() then adds to that same chat, which
    // is why the count goes on to two.
    model->askAboutScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->chat().attachments().size() == 1; }, 2000));
    model->attachScreenToChat();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->chat().attachments().size() == 2; }, 2000));
    // Three captures: the one that yielded no picture and the two that worked. The two calls
    // without permission never asked for one.
    EXPECT_EQ(platform.entries("capture"), QStringList({ "capture editor", "capture editor", "capture editor" }));
}

} // namespace
