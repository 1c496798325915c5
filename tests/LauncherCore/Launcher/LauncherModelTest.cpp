/*
 * Drives a LauncherModel the way a user would, by typing, moving the selection, running rows,
 * going back and reopening the panel, and checks the outcome in the model's state and in the log
 * of the recording platform. Applications, snippets and the scripts folder have to be set before
 * makeModel(), which hands them to the new model. Two kinds of time are at work: the model's
 * delays run on the manual clock and pass when a test advances it, while file searches, scans and
 * scripts really run and are polled with qWaitFor. The order of log entries matters, since closing
 * the panel and opening the settings are written to the same log as the platform's effects.
 */
#include "LauncherTestSupport.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "support/UserScripts.h"

#include <QFile>
#include <QSignalSpy>

namespace {

class LauncherModelTest : public LauncherFixture {
protected:
    // Three applications matched by "zq", in this order, and nothing else.
    void makeThreeRows()
    {
        // Has to come before makeModel(), which copies this list into the model's scan service and
        // then waits until the model has as many applications.
        installed = { testApp("Zq One", "one"), testApp("Zq Two", "two"), testApp("Zq Six", "six") };
        makeModel();
        model->setQuery("zq");
        // A failed ASSERT leaves this helper only; the test that called it carries on.
        ASSERT_EQ(ids("results"), QStringList({ "app.one", "app.two", "app.six" }));
    }
};

TEST_F(LauncherModelTest, SelectionMovesClampedAndFollowsItsRowAcrossRebuilds)
{
    makeThreeRows();
    EXPECT_EQ(model->selectedID(), "app.one") << "a rebuild selects the first row";

    // The six rows have positions 0 to 5 and the walk starts at 0. Three single steps reach 3, the
    // first fallback row. From there +5 would be 8 and stops at 5, and one more step stays at 5.
    // Then -10 stops at 0, -1 stays there, and +1 ends on position 1, "app.two", which the next
    // part relies on.
    struct Step {
        int by;
        QString expected;
    };
    // The three results, then the three fallback rows.
    for (const Step& step : QList<Step> { { 1, "app.two" }, { 1, "app.six" }, { 1, "fallback.ai" },
                                          { 5, "fallback.files" }, { 1, "fallback.files" }, { -10, "app.one" },
                                          { -1, "app.one" }, { 1, "app.two" } }) {
        model->moveSelection(step.by);
        EXPECT_EQ(model->selectedID(), step.expected) << step.by;
    }

    // The selected row moves to another place: the selection goes with it.
    model->usage().record("app.two", clock.now());
    // The recorded use raises the rank of "app.two", so this rebuild puts it in front of
    // "app.one". The selection is kept by id: had it been kept by position, it would now be on
    // another row.
    model->refresh();
    EXPECT_EQ(ids("results").first(), "app.two");
    EXPECT_EQ(model->selectedID(), "app.two");
    EXPECT_EQ(model->selectedItem()->id, "app.two");
    // selectedRow is a row of the list model, which counts section headers too, so it is compared
    // with rowOfItem() and not with a position among the items.
    EXPECT_EQ(model->results()->rowOfItem("app.two"), model->property("selectedRow").toInt());

    // The selected row vanishes: the first row is selected.
    model->setQuery("zq s");
    // value(0) gives an empty string for an empty list, so a missing row fails the comparison
    // instead of reading out of range. Of the three names only "Zq Six" matches "zq s".
    EXPECT_EQ(ids("results").value(0), "app.six");
    EXPECT_EQ(model->selectedID(), "app.six");

    // An empty list: nothing is selected and nothing runs.
    model->setMode(LauncherMode::aiChat());
    // selectedID() is an optional, so this checks that there is no id at all, not that the id is
    // empty.
    EXPECT_FALSE(model->selectedID());
    model->moveSelection(1);
    EXPECT_FALSE(model->selectedID());
    // Earlier steps may have logged something, so the log is compared with a copy taken just
    // before the two runs.
    const QStringList before = platform.log;
    model->runPrimary();
    model->runSecondary();
    EXPECT_EQ(platform.log, before);
}

TEST_F(LauncherModelTest, TypingSelectsTheBestRowOfEachNewQuery)
{
    makeModel();
    model->refresh();
    // The queries follow one another with no wait, as in quick typing. If one of the unfinished
    // ones leaves "fallback.ai" selected, that choice must not outlive the arrival of the answer
    // to "2+2".
    for (const QString& typed : { QStringLiteral("2"), QStringLiteral("2+"), QStringLiteral("2+2") })
        model->setQuery(typed);
    // Guards the call of first() below, which needs a list with at least one item.
    ASSERT_FALSE(model->allItems().isEmpty());
    EXPECT_EQ(model->selectedID(), model->allItems().first().id);
    EXPECT_NE(model->selectedID(), "fallback.ai");
}

TEST_F(LauncherModelTest, LateAnswersMoveAnUnchosenSelectionToTheFirstRowButNotAChosenOne)
{
    // An empty file is enough, because the search is for its name. It has to exist before the
    // search walks the folder.
    QFile file(home.path() + "/meeting-notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString fileID = "file." + file.fileName();
    makeModel();

    // The user only typed: when the file search answers, its row is first and Return opens it,
    // not "Ask AI" with the typed text.
    model->setQuery("meeting");
    ASSERT_EQ(model->selectedID(), "fallback.ai");
    // Two waits are needed. The pause before a search is measured on the manual clock and passes
    // at this call; the search itself runs in real time and is polled for up to five seconds.
    clock.advance(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section("files").has_value(); }, 5000));
    EXPECT_EQ(model->allItems().first().id, fileID);
    EXPECT_EQ(model->selectedID(), fileID);
    EXPECT_EQ(model->property("selectedRow").toInt(), model->results()->rowOfItem(fileID));

    // The user moved to "Ask AI" before the answer: the selection stays with that row.
    model->setQuery("meeting-");
    // One step down and one back up end on the row that was selected anyway. The id is the same as
    // after plain typing; what differs is that the user has now chosen it, and that alone must
    // stop the late file row from taking over.
    model->moveSelection(1);
    model->moveSelection(-1);
    ASSERT_EQ(model->selectedID(), "fallback.ai");
    clock.advance(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section("files").has_value(); }, 5000));
    EXPECT_EQ(model->selectedID(), "fallback.ai");

    // A click chooses as well.
    model->setQuery("meeting-n");
    // Writing the property by name goes through the meta-object, the way a view sets it.
    model->setProperty("selectedID", "fallback.files");
    clock.advance(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section("files").has_value(); }, 5000));
    EXPECT_EQ(model->selectedID(), "fallback.files");
}

TEST_F(LauncherModelTest, EveryOpeningOfTheClipboardHistorySelectsTheNewestEntry)
{
    makeModel();
    QStringList clips;
    for (const QString& text : { QString("oldest"), QString("middle"), QString("newest") }) {
        // The result has two layers: the outer one tells whether the store worked, the inner one
        // whether there is a row id. Both are checked before the double dereference below reads
        // the id.
        const auto added = clipboard->add(ClipboardItem::Kind::text, text, std::nullopt, std::nullopt, std::nullopt,
                                          clock.now());
        ASSERT_TRUE(added && *added);
        clips.prepend("clip." + QString::number(**added));
        // Gives the three entries different times, so that newest first is a definite order:
        // newest, middle, oldest. Prepending builds the expected ids in that same order.
        clock.advance(1s);
    }
    model->prepareForShow(LauncherMode::clipboard());
    ASSERT_EQ(ids("clipboard"), clips);
    EXPECT_EQ(model->selectedID(), clips[0]);

    // Paste the oldest entry, then open the history again: the newest entry is selected.
    model->moveSelection(2);
    // Two steps down from position 0 reach position 2, the oldest of the three entries.
    ASSERT_EQ(model->selectedID(), clips[2]);
    model->runPrimary();
    model->prepareForShow(LauncherMode::clipboard());
    // Compared with the first row of the list as it is now rather than with clips[0], so the check
    // holds whether or not pasting an entry moves it.
    EXPECT_EQ(model->selectedID(), model->allItems().first().id);
    EXPECT_EQ(model->selectedID(), ids("clipboard").first());

    // Switching lists inside the panel starts each on its first row too.
    model->moveSelection(1);
    // This time the mode changes without prepareForShow(), so setMode() on its own has to drop the
    // selection that was moved to the second row.
    model->setMode(LauncherMode::root());
    model->setMode(LauncherMode::clipboard());
    EXPECT_EQ(model->selectedID(), ids("clipboard").first());
}

TEST_F(LauncherModelTest, OpeningThatFailsKeepsThePanelAndSaysWhy)
{
    QFile file(home.path() + "/scene.blend");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    makeModel();
    model->setQuery("scene.bl");
    clock.advance(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section("files").has_value(); }, 5000));
    const QString id = "file." + file.fileName();
    // Selected by id because the test is about opening this file, wherever its row stands among
    // the results.
    model->setProperty("selectedID", id);

    // The platform double logs the call and then returns this value, so the attempt shows up in
    // the log although it fails.
    platform.openResult = std::unexpected(QString("No application is set to open “scene.blend” (Blender scene)."));
    model->runPrimary();
    EXPECT_EQ(platform.entries("open "), QStringList { "open " + QUrl::fromLocalFile(file.fileName()).toString(QUrl::FullyEncoded) });
    EXPECT_TRUE(platform.entries("close").isEmpty()) << "the panel stays to show why";
    EXPECT_EQ(model->toast(), "No application is set to open “scene.blend” (Blender scene).");
    EXPECT_TRUE(model->toastIsFailure());

    // An empty initializer makes the expected<void> hold success again, so the second run of the
    // same row goes through.
    platform.openResult = {};
    model->runPrimary();
    // The log was not cleared in between and had no "close" after the first run, so this one entry
    // comes from the successful run.
    EXPECT_EQ(platform.entries("close").size(), 1);
}

TEST_F(LauncherModelTest, ClickedSelectionAndListRowsAgree)
{
    makeThreeRows();
    ResultListModel* list = model->results();
    // Header "Results", three rows, header of the fallback section, its three rows.
    ASSERT_EQ(list->rowCount(), 8);
    EXPECT_TRUE(list->data(list->index(0), ResultListModel::IsHeaderRole).toBool());
    EXPECT_EQ(list->data(list->index(0), ResultListModel::SectionTitleRole), "Results");
    EXPECT_EQ(list->data(list->index(2), ResultListModel::ItemIdRole), "app.two");
    EXPECT_EQ(list->data(list->index(2), ResultListModel::ItemIndexRole), 1);
    EXPECT_EQ(list->data(list->index(2), ResultListModel::IconKindRole), "app");

    // Attached after the list was built, so it counts what the change of selection causes and
    // nothing from the first build.
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    model->setProperty("selectedID", "app.two");
    EXPECT_EQ(model->selectedID(), "app.two");
    EXPECT_TRUE(list->data(list->index(2), ResultListModel::IsSelectedRole).toBool());
    EXPECT_FALSE(list->data(list->index(1), ResultListModel::IsSelectedRole).toBool());
    EXPECT_EQ(changed.count(), 2) << "only the old and the new selected rows change";
    // Reads the second action as the view receives it, a map inside a list. value() yields an
    // empty entry when there is none, so a missing action fails the comparison.
    EXPECT_EQ(model->property("selectedActions").toList().value(1).toMap().value("title"), "Show in Files");
}

TEST_F(LauncherModelTest, OutcomesOfActions)
{
    makeModel();
    model->setQuery("2+2");

    // close: the panel hides.
    runAction("calc", "Copy Answer");
    EXPECT_EQ(platform.clipboard, "4");
    EXPECT_EQ(platform.log.last(), "close");

    // close and paste: hides, then pastes into the application the panel was opened over.
    platform.log.clear();
    // The row's secondary action runs here. The answer must be on the clipboard before the panel
    // closes, and the panel must be closed before the paste. "editor" is the previous application
    // that makeModel() sets.
    model->runSecondary();
    EXPECT_EQ(platform.log, QStringList({ "copy 4", "close", "paste into editor" }));

    // Without the input extensions nothing is pasted; the permission list is asked for instead.
    platform.log.clear();
    // The copy and the close still happen without permission, so the answer is on the clipboard
    // all the same; the request for permissions takes the place of the paste.
    platform.trusted = false;
    model->runSecondary();
    EXPECT_EQ(platform.log, QStringList({ "copy 4", "close", "needs permissions" }));

    // switchMode: the mode changes, the actions list closes and the new list is built.
    model->setQuery("hello");
    model->setShowingActions(true);
    // Created after the query was set, so the rebuild for "hello" is not counted.
    QSignalSpy rebuilt(model.get(), &LauncherModel::sectionsChanged);
    runAction("fallback.files", "Search Files");
    EXPECT_FALSE(model->showingActions());
    EXPECT_EQ(model->mode(), LauncherMode::files());
    EXPECT_GE(rebuilt.count(), 1);

    // Every run is recorded under the row's id before the action runs.
    EXPECT_GT(model->usage().boost("calc", clock.now()), 0);
    EXPECT_GT(model->usage().boost("fallback.files", clock.now()), 0);
}

TEST_F(LauncherModelTest, SnippetRowsRenderTheClipboardOnlyWhenPasting)
{
    Snippet snippet { QUuid::createUuid(), "Reply", ";re", "Re: {clipboard}" };
    // Stored before makeModel(), so the snippet is there when the model is made.
    preferences.setSnippets({ snippet });
    makeModel();
    platform.clipboard = "the subject";
    model->setQuery(";re");
    const QString id = ids("results").value(0);
    ASSERT_TRUE(id.startsWith("snippet."));

    // The panel closes at once; the snippet goes onto the clipboard and is pasted once the
    // clipboard's text has arrived, and not before.
    runAction(id, "Paste Snippet");
    EXPECT_EQ(platform.log.last(), "close");
    // The platform double answers a request for the clipboard's text through the event loop, which
    // has not run since runAction(). At this point the text cannot have arrived, and nothing may
    // have been copied.
    EXPECT_TRUE(platform.entries("copy").isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.log.last() == "paste into editor"; }, 2000));
    EXPECT_EQ(platform.log.mid(platform.log.size() - 3),
              QStringList({ "close", "copy Re: the subject", "paste into editor" }));
    runAction(id, "Copy Snippet");
    // The clipboard holds "Re: the subject" from the paste before. Copying does not read it:
    // {clipboard} is filled with nothing, which leaves "Re: ".
    EXPECT_EQ(platform.clipboard, "Re: ");
    runAction(id, "Edit Snippets…");
    EXPECT_EQ(platform.log.mid(platform.log.size() - 2), QStringList({ "settings", "close" }));
}

// Each goBack() undoes one layer: first the actions list, then the mode together with its text,
// then the text of the root list, and at last the panel itself.
TEST_F(LauncherModelTest, EscapeLadder)
{
    makeModel();
    model->setMode(LauncherMode::clipboard());
    model->setQuery("abc");
    model->setShowingActions(true);

    model->goBack();
    EXPECT_FALSE(model->showingActions());
    EXPECT_EQ(model->mode(), LauncherMode::clipboard()) << "the first Escape only closes the actions list";
    EXPECT_EQ(model->query(), "abc");

    model->goBack();
    EXPECT_EQ(model->mode(), LauncherMode::root());
    EXPECT_EQ(model->query(), "");

    model->setQuery("xyz");
    // Taken just before the step, because earlier mode and query changes may have raised the token
    // as well. Clearing the text asks for the focus exactly once.
    const int token = model->fieldToken();
    model->goBack();
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->fieldToken(), token + 1);
    EXPECT_FALSE(platform.log.contains("close"));

    model->goBack();
    // Compares the whole log, so the three earlier steps had no effect on the desktop either.
    EXPECT_EQ(platform.log, QStringList({ "close" }));
}

TEST_F(LauncherModelTest, SwitchingModeRefocusesClearsAndRebuildsOnce)
{
    makeModel();
    model->setQuery("abc");
    QSignalSpy rebuilt(model.get(), &LauncherModel::sectionsChanged);
    const int token = model->fieldToken();
    model->setMode(LauncherMode::snippets());
    // Leaving a mode also clears its text, and both the change and the clearing ask for the focus.
    // The list must still be rebuilt once only, after both.
    EXPECT_EQ(model->fieldToken(), token + 2) << "a mode change with text refocuses twice";
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->property("mode"), "snippets");

    rebuilt.clear();
    // Setting the mode that is already on is not skipped. The query is empty by now, so the focus
    // is asked for once, from token + 2 to token + 3, and the list is built again.
    model->setMode(LauncherMode::snippets());
    EXPECT_EQ(model->fieldToken(), token + 3);
    EXPECT_EQ(rebuilt.count(), 1);

    EXPECT_TRUE(model->switchMode("aiHistory"));
    EXPECT_EQ(model->mode(), LauncherMode::aiHistory());
    EXPECT_FALSE(model->switchMode("aiSelection")) << "modes that carry a value are not switched to by name";
}

TEST_F(LauncherModelTest, ToastsClearAfterTheirTimeUnlessReplaced)
{
    makeModel();
    model->showToast("first");
    // The limit is 2200 ms: at 2199 the toast still shows, and one millisecond later it is gone.
    clock.advance(2199ms);
    EXPECT_EQ(model->toast(), "first");
    clock.advance(1ms);
    EXPECT_FALSE(model->toast());

    // "one" would end at 2.2 s. "two" starts at 1 s and so ends at 3.2 s. The steps below stop at
    // 2.2 s, where the older timer is due, then at 3.199 s and at 3.2 s.
    model->showToast("one");
    clock.advance(1s);
    model->showToast("two");
    clock.advance(1200ms);
    EXPECT_EQ(model->toast(), "two") << "the older toast's timer leaves the newer one alone";
    clock.advance(999ms);
    EXPECT_EQ(model->toast(), "two");
    clock.advance(1ms);
    EXPECT_FALSE(model->toast());

    // The same text twice: it clears 2.2 seconds after the first call.
    model->showToast("same");
    clock.advance(1s);
    model->showToast("same");
    clock.advance(1200ms);
    EXPECT_FALSE(model->toast());
}

TEST_F(LauncherModelTest, AFailureToastIsMarkedUntilADoneToastReplacesIt)
{
    makeModel();
    // Counts two changes for two calls with the same text: toastChanged has to fire when nothing
    // but the failure mark differs.
    QSignalSpy changes(model.get(), &LauncherModel::toastChanged);
    model->showFailure("Couldn't capture the screen");
    EXPECT_EQ(model->toast(), "Couldn't capture the screen");
    EXPECT_TRUE(model->toastIsFailure());
    // The same text said as done is a change the view must redraw.
    model->showToast("Couldn't capture the screen");
    EXPECT_FALSE(model->toastIsFailure());
    EXPECT_EQ(changes.size(), 2);
    model->showFailure("Couldn't reach the internet");
    clock.advance(LauncherModel::toastDuration);
    EXPECT_FALSE(model->toast());
    EXPECT_TRUE(model->toastIsFailure()) << "a fading failure keeps its symbol";
}

TEST_F(LauncherModelTest, OpeningThePanelRescansApplicationsAtMostOncePerMinute)
{
    // Atomic so that the scan may run on another thread while the test reads the counter.
    std::atomic<int> scans = 0;
    LauncherModel::Services services;
    services.scanApplications = [&scans] {
        ++scans;
        return QList<InstalledApp> { testApp("Calculator", "calc") };
    };
    // makeModel() keeps a scan that is already set. As `installed` is empty here it does not wait
    // for the result, so the test waits itself.
    makeModel(std::move(services));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->apps().size() == 1; }, 5000));
    EXPECT_EQ(scans, 1) << "the model scans once when it is made";
    EXPECT_EQ(model->sections().size(), 1) << "and rebuilds the root list when the scan ends";

    // Each opening reads the audio devices at once and the device state in the background.
    int prepared = 0;
    std::function<void()> deviceStateDone;
    model->setPrepareHook([&] { ++prepared; });
    // Holds the callback back instead of calling it, which lets the test decide when the device
    // state arrives.
    model->setDeviceStateReader([&](std::function<void()> done) { deviceStateDone = std::move(done); });

    model->setQuery("left over");
    model->showToast("old");
    model->setShowingActions(true);
    // Brings the clock a full minute past the scan made at the start, so the next opening is due
    // for a second one. The opening after that comes one second later and must not cause a third.
    clock.advance(60s);
    model->prepareForShow(LauncherMode::clipboard());
    EXPECT_EQ(model->mode(), LauncherMode::clipboard());
    EXPECT_EQ(model->query(), "");
    EXPECT_FALSE(model->toast());
    EXPECT_FALSE(model->showingActions());
    EXPECT_EQ(prepared, 1);
    // Calling an empty std::function throws, so the test stops here if the reader was not asked.
    ASSERT_TRUE(deviceStateDone);
    QSignalSpy rebuilt(model.get(), &LauncherModel::sectionsChanged);
    deviceStateDone();
    EXPECT_EQ(rebuilt.count(), 1) << "the arriving device state rebuilds whatever the mode";
    clock.advance(1s);
    model->prepareForShow(LauncherMode::root());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scans == 2; }, 5000));
    // The condition above is met as soon as the second scan starts. The short wait gives an
    // unwanted third one time to show itself.
    QTest::qWait(50);
    EXPECT_EQ(scans, 2);
}

TEST_F(LauncherModelTest, ScriptsReportTheirOutput)
{
    const QString folder = home.path() + "/scripts";
    // Writes one script file: the header lines are what the launcher reads, the body is what the
    // shell runs.
    const auto script = [&](const QString& name, const QByteArray& header, const QByteArray& body) {
        ASSERT_TRUE(writeUserScript(folder, name, header, body));
    };
    script("hello.sh", "# @vantrel.title Say Hello\n# @vantrel.mode inline", "echo hello there");
    script("quiet.sh", "# @vantrel.title Quiet One\n# @vantrel.mode silent", "true");
    script("ask.sh", "# @vantrel.title Greet Someone\n# @vantrel.argument name", "echo \"hi $1\"");
    script("fail.sh", "# @vantrel.title Fail Loudly", "echo broken; exit 3");
    preferences.setScriptsFolder(folder);
    makeModel();
    model->prepareForShow(LauncherMode::root());

    model->setQuery("say hello");
    model->runPrimary();
    // runPrimary() returns before the script has ended, so the placeholder text can be seen here
    // and then polled until it is replaced.
    EXPECT_EQ(model->scriptOutput(), "Running…");
    EXPECT_FALSE(platform.log.contains("close")) << "an inline script keeps the panel open";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scriptOutput() != "Running…"; }, 10000));
    EXPECT_EQ(model->scriptOutput(), "hello there");

    model->setQuery("quiet one");
    model->runPrimary();
    // A silent script has no output to show: the panel closes at once and a toast reports the end.
    EXPECT_TRUE(platform.log.contains("close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->toast().has_value(); }, 10000));
    EXPECT_EQ(model->toast(), "Done");

    model->setQuery("fail loudly");
    model->runPrimary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scriptOutput() != "Running…"; }, 10000));
    // The script exits with 3, yet what it printed before that must still be shown.
    EXPECT_TRUE(model->scriptOutput()->contains("broken")) << model->scriptOutput()->toStdString();

    model->setQuery("greet");
    model->runPrimary();
    // A script with an argument does not start at once. The model first asks for the value in a
    // mode of its own, where the placeholder is built from the argument's name and the query
    // becomes the argument: "Ada" arrives as $1.
    ASSERT_EQ(model->mode().kind(), LauncherMode::Kind::scriptArgument);
    EXPECT_EQ(model->property("placeholder"), "Name");
    model->setQuery("Ada");
    model->runScriptArgument();
    // Checks for a value first, because an empty optional also counts as unequal to "Running…" and
    // would end the wait too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scriptOutput() && model->scriptOutput() != "Running…"; }, 10000));
    EXPECT_EQ(model->scriptOutput(), "hi Ada");
}

TEST_F(LauncherModelTest, ShortcutChordsRunTheirActionsButReturnLabelsDoNot)
{
    makeModel();
    model->setQuery("xyz");
    // The file may be made after the query is set, since the search has not started: its pause
    // ends when the clock is advanced below, and the walk then finds the file.
    QFile file(home.path() + "/xyz-notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    clock.advance(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section("files").has_value(); }, 5000));
    model->setProperty("selectedID", "file." + file.fileName());

    // runShortcut() tells through its result whether a chord belonged to an action of the selected
    // row. The last check gives one that belongs to none of them.
    EXPECT_FALSE(model->runShortcut(PanelKeys::commandReturn)) << "Command-Return is the secondary action's key, not a chord";
    EXPECT_TRUE(model->runShortcut(PanelKeys::command(Qt::Key_Y)));
    EXPECT_EQ(platform.log.last(), "preview " + file.fileName());
    EXPECT_FALSE(model->runShortcut(PanelKeys::command(Qt::Key_Q)));
}

} // namespace
