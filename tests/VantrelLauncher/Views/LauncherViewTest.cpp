/*
 * Drives the launcher window by keyboard and mouse and checks that model, view model and drawn
 * scene agree. Tests fill the applications, history, snippets or scripts, open a mode, act, and
 * then compare the query or selection with the rows and texts on screen. Requests to the desktop,
 * such as copying or closing, are recorded in platform.log, which is cleared before a step whose
 * whole effect is compared. Debounce and toast times follow the test clock and must be advanced by
 * hand, while scripts, file searches and animations need real waiting.
 */
#include "LauncherViewFixture.h"

#include "LauncherCore/Snippets/Snippet.h"
#include "support/UserScripts.h"

#include <QDir>
#include <QFile>

namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Shift = Qt::ShiftModifier;

class LauncherViewTest : public LauncherViewFixture {
protected:
    void openWithThreeApps()
    {
        // The names share the unusual start Zq, so one short query brings them together at the
        // top, in the order given here. The list is filled before open, which makes the model.
        installed = { testApp("Zq One", "one"), testApp("Zq Two", "two"), testApp("Zq Six", "six") };
        open();
    }

    void copyToHistory(const QString& text, const QString& source = "Editor")
    {
        ASSERT_TRUE(clipboard->add(ClipboardStore::kind(text), text, std::nullopt, source, std::nullopt, clock.now()));
        clock.advance(1s); // the newest copy is listed first
    }
};

TEST_F(LauncherViewTest, TypingFiltersAndArrowsMoveTheSelectionTheListShows)
{
    openWithThreeApps();
    EXPECT_EQ(view()->footerLabel(), "command") << "the first home command is selected";

    type("zq");
    EXPECT_EQ(model->query(), "zq");
    EXPECT_EQ(text("searchInput"), "zq");
    const QStringList rows = shownRows();
    // One header and three applications make four rows; others may follow them, so only the first
    // four are compared.
    ASSERT_GE(rows.size(), 4) << rows.join(" | ").toStdString();
    EXPECT_EQ(rows.mid(0, 4), QStringList({ "# Results", "> Zq One", "Zq Two", "Zq Six" }));
    EXPECT_EQ(view()->footerLabel(), "application");
    EXPECT_EQ(hints(), QStringList({ "Open ↩", "Actions Ctrl+K" }));

    press(Qt::Key_Down);
    EXPECT_EQ(model->selectedID(), "app.two");
    EXPECT_EQ(selectedRow(), "Zq Two");
    // From Zq Two, the first press reaches Zq One and the second has nowhere left to go.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(model->selectedID(), "app.one") << "the selection stops at the first row";
    EXPECT_EQ(selectedRow(), "Zq One");

    // One more letter narrows the list; the caret stays where typing left it.
    type(" s");
    // Index 0 is the section header, so the first result is at 1. value() gives an empty string
    // when the list is too short.
    EXPECT_EQ(shownRows().value(1), "> Zq Six");
    // The text is now "zq s", four characters long, with the caret behind the last.
    EXPECT_EQ(input()->property("cursorPosition").toInt(), 4);
}

TEST_F(LauncherViewTest, TheFieldKeepsTheCaretWhileTypingAndMovesItToTheEndWhenTheModelSetsText)
{
    open();
    type("abc");
    // The caret goes from 3 to 1, so X lands behind the a and leaves the caret at 2. If the field
    // took its own typing back as text set by the model, the caret would jump to 4.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    type("X");
    EXPECT_EQ(model->query(), "aXbc");
    EXPECT_EQ(input()->property("cursorPosition").toInt(), 2);

    model->setQuery("hello world");
    settle();
    EXPECT_EQ(text("searchInput"), "hello world");
    // The text has 11 characters, so 11 is the position behind the last one.
    EXPECT_EQ(input()->property("cursorPosition").toInt(), 11);

    // Plain editing chords stay with the field: select all and cut empties it.
    press(Qt::Key_A, Ctrl);
    // An empty query proves that both chords worked: without the selection from Ctrl+A there would
    // be nothing to cut.
    press(Qt::Key_X, Ctrl);
    EXPECT_EQ(model->query(), "");
}

TEST_F(LauncherViewTest, ReturnRunsTheFirstActionAndCtrlReturnTheSecond)
{
    open();
    type("2+2");
    EXPECT_EQ(model->query(), "2+2");
    // The calculator's answer heads the list.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(selectedRow(), "4") << shownRows().join(" | ").toStdString();
    press(Qt::Key_Return);
    EXPECT_EQ(platform.clipboard, "4");
    // Closing comes last, after the answer has been copied.
    EXPECT_EQ(platform.log.last(), "close");

    platform.log.clear();
    // The order is part of the check: the paste needs the copied text, and the panel is closed
    // before anything is pasted into another window.
    press(Qt::Key_Return, Ctrl);
    EXPECT_EQ(platform.log, QStringList({ "copy 4", "close", "paste into editor" }));

    // Alt+Return is the same key as Ctrl+Return.
    platform.log.clear();
    // Qt reports the Enter key of the keypad as Key_Enter with KeypadModifier, so this also checks
    // that the extra modifier does not stop the match.
    press(Qt::Key_Enter, Alt | Qt::KeypadModifier);
    EXPECT_EQ(platform.log, QStringList({ "copy 4", "close", "paste into editor" }));
}

TEST_F(LauncherViewTest, TheActionsPopoverHasItsOwnSelection)
{
    openWithThreeApps();
    type("zq");
    press(Qt::Key_Down); // Zq Two
    press(Qt::Key_K, Ctrl);
    ASSERT_TRUE(model->showingActions());
    settle();
    QQuickItem* popover = item("actionsPopover");
    ASSERT_TRUE(popover && popover->isVisible());
    // The popover is titled after the row it acts on, which is the second one here.
    EXPECT_EQ(view()->popoverTitle(), "Zq Two");
    EXPECT_EQ(view()->actionIndex(), 0);
    QStringList shortcuts;
    for (const QVariant& action : view()->popoverActions())
        shortcuts << action.toMap().value("title").toString() + " " + action.toMap().value("shortcut").toString();
    EXPECT_EQ(shortcuts, QStringList({ "Open ↩", "Show in Files Ctrl+↩", "Copy Path Ctrl+Shift+C" }));

    // The arrows move within the actions, not the list, and stop at both ends.
    press(Qt::Key_Up);
    EXPECT_EQ(view()->actionIndex(), 0);
    // There are three actions, at 0 to 2, so the fourth press would run past the end if the index
    // did not stop at 2.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(view()->actionIndex(), 2);
    EXPECT_EQ(model->selectedID(), "app.two");

    // Escape closes only the popover; opening it again starts at the first action.
    press(Qt::Key_Escape);
    EXPECT_FALSE(model->showingActions());
    EXPECT_EQ(model->query(), "zq");
    EXPECT_EQ(model->property("mode").toString(), "root");
    press(Qt::Key_K, Ctrl);
    EXPECT_EQ(view()->actionIndex(), 0);
    // Two steps down from the first action reach Copy Path at index 2.
    press(Qt::Key_Down);
    press(Qt::Key_Down);

    // Return (with Ctrl too) runs the highlighted action and closes the popover.
    platform.log.clear();
    // In the list, Ctrl+Return runs the second action, here Show in Files. The log shows that with
    // the popover open the highlighted third one runs instead.
    press(Qt::Key_Return, Ctrl);
    EXPECT_EQ(platform.log, QStringList({ "copy /usr/share/applications/two.desktop", "close" }));
    EXPECT_FALSE(model->showingActions());
    // The popover hides through a binding on the model, so the scene gets time to follow before it
    // is checked.
    settle();
    EXPECT_FALSE(popover->isVisible());

    // Ctrl+K twice opens and closes.
    press(Qt::Key_K, Ctrl);
    press(Qt::Key_K, Ctrl);
    EXPECT_FALSE(model->showingActions());
}

TEST_F(LauncherViewTest, CtrlKWithNothingSelectedDoesNothing)
{
    open(LauncherMode::clipboard());
    // The history is empty, so no row is selected; the rest of the test depends on that.
    ASSERT_FALSE(model->selectedItem());
    press(Qt::Key_K, Ctrl);
    EXPECT_FALSE(model->showingActions());
    EXPECT_FALSE(view()->popoverVisible());
    EXPECT_EQ(model->query(), "") << "the chord is not typed or edited into the field";
}

TEST_F(LauncherViewTest, ARowsChordRunsItsAction)
{
    installed = { testApp("Zq One", "one") };
    // The second copy is the newer one and so heads the list. The application is for the root mode
    // at the end.
    copyToHistory("first copied text");
    copyToHistory("second copied text");
    open(LauncherMode::clipboard());
    EXPECT_EQ(selectedRow(), "second copied text");

    // Ctrl+P is the row's "⌘P" (Pin), Alt+X its "⌃X" (Delete).
    press(Qt::Key_P, Ctrl);
    // An empty query matches the whole history, here up to ten items, so the first one is the row
    // that was selected when the chord was pressed.
    EXPECT_TRUE(clipboard->items("", 10).first().isPinned);
    // The pinned row stays on top, so one step down reaches the other copy, which is then deleted.
    press(Qt::Key_Down);
    EXPECT_EQ(selectedRow(), "first copied text");
    press(Qt::Key_X, Alt);
    EXPECT_EQ(clipboard->items("", 10).size(), 1);
    // The store was checked above; this checks that the drawn list dropped the row too.
    EXPECT_EQ(shownRows().join("|").count("copied text"), 1);

    // Ctrl+Shift+C on an application row copies its path; a chord no action has does nothing.
    model->setMode(LauncherMode::root());
    type("zq one");
    platform.log.clear();
    // G belongs to no action of this row, with either modifier, so nothing may reach the desktop
    // or the field.
    press(Qt::Key_G, Ctrl);
    press(Qt::Key_G, Alt);
    EXPECT_TRUE(platform.log.isEmpty());
    EXPECT_EQ(model->query(), "zq one") << "an Alt chord nothing takes types nothing";
    press(Qt::Key_C, Ctrl | Shift);
    // Just the first entry is compared, since closing may follow it. value(0) gives an empty
    // string on an empty log, which fails the check without an invalid read.
    EXPECT_EQ(platform.log.value(0), "copy /usr/share/applications/one.desktop");
}

TEST_F(LauncherViewTest, EscapeAndTheBackButtonGoBack)
{
    open(LauncherMode::clipboard());
    settle();
    // The pointer is used through several mode changes, because the button is hidden and shown and
    // not made anew.
    QQuickItem* back = item("backButton");
    ASSERT_TRUE(back && back->isVisible());
    EXPECT_TRUE(item("modeChip")->isVisible());

    press(Qt::Key_Escape);
    EXPECT_EQ(model->property("mode").toString(), "root");
    settle();
    EXPECT_FALSE(back->isVisible()) << "the root mode shows the magnifier instead";
    EXPECT_FALSE(item("modeChip")->isVisible());

    // The back button leads to the same place.
    model->setMode(LauncherMode::files());
    settle();
    ASSERT_TRUE(back->isVisible());
    // Mouse events take window coordinates. The root item fills the window, so scene coordinates
    // fit.
    const QPointF centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(model->property("mode").toString(), "root");

    // In the root mode Escape first clears the text, then hides the panel.
    type("abc");
    // With text in the field, Escape uses itself up on clearing it, so the panel stays open until
    // the next press.
    press(Qt::Key_Escape);
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(text("searchInput"), "");
    platform.log.clear();
    press(Qt::Key_Escape);
    EXPECT_EQ(platform.log, QStringList({ "close" }));
}

TEST_F(LauncherViewTest, TabAsksAIFromTheRootOnly)
{
    open(LauncherMode::clipboard());
    type("abc");
    press(Qt::Key_Tab);
    EXPECT_EQ(model->property("mode").toString(), "clipboard") << "Tab in another mode is the field's";

    // Changing the mode drops the abc typed before; otherwise it would stand in front of the
    // question checked below.
    model->setMode(LauncherMode::root());
    type("what is a monad");
    press(Qt::Key_Tab);
    EXPECT_EQ(model->property("mode").toString(), "aiChat");
    ASSERT_FALSE(model->chat().turns().isEmpty());
    EXPECT_EQ(model->chat().turns().first().text, "what is a monad");
    // Ends whatever request Tab started before the fixture is taken down.
    model->chat().cancel();
}

TEST_F(LauncherViewTest, EachModeSaysWhyItsListIsEmpty)
{
    // Clears the snippets first, so that their mode has nothing to list.
    preferences.setSnippets({});
    open();
    // The clipboard has two messages, one for an empty history and one for a query without
    // matches. In the files mode, " a " still gets the hint on how to search, so a single letter
    // between spaces does not count as a search that found nothing.
    const struct Case {
        LauncherMode mode;
        QString query;
        QString icon;
        QString message;
    } cases[] = {
        { LauncherMode::clipboard(), "", "doc.on.clipboard", "Copy something and it shows up here." },
        { LauncherMode::clipboard(), "zzz", "doc.on.clipboard", "Nothing in your history matches." },
        { LauncherMode::files(), " a ", "doc.text.magnifyingglass",
          "Search by name, or try “pdfs from this week” or “files over 1gb”." },
        { LauncherMode::snippets(), "", "magnifyingglass", "No results" },
        { LauncherMode::aiHistory(), "", "magnifyingglass", "No results" },
    };
    for (const Case& c : cases) {
        model->setMode(c.mode);
        if (!c.query.isEmpty())
            type(c.query);
        // The empty state follows the model through bindings, so the scene is given time before it
        // is read.
        settle();
        QQuickItem* empty = item("emptyState");
        EXPECT_TRUE(empty->isVisible()) << c.message.toStdString();
        EXPECT_EQ(empty->property("icon").toString(), c.icon);
        EXPECT_EQ(empty->property("message").toString(), c.message);
        EXPECT_FALSE(item("resultsList")->isVisible());
    }

    // A file search that waits shows the spinner; once it found nothing, the query is quoted
    // as typed, trailing space included.
    model->setMode(LauncherMode::files());
    type("qx ");
    // The search counts as running from the first key on, although the debounce time has not yet
    // passed.
    EXPECT_TRUE(view()->emptySearching());
    EXPECT_EQ(view()->emptyMessage(), "Searching…");
    // The search starts once the test clock has passed the debounce time, but then takes real
    // time, so the next line waits for it.
    clock.advance(LauncherModel::fileSearchDebounce);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSearchingFiles(); }, 10000));
    EXPECT_FALSE(view()->emptySearching());
    EXPECT_EQ(view()->emptyMessage(), "No files match “qx ”.");

    // The monitor never shows an empty state: its header stands above the (empty) list.
    model->setMode(LauncherMode::monitor());
    settle();
    // The list is as empty as in the cases above, but here the mode alone decides what is shown.
    EXPECT_EQ(view()->content(), LauncherViewModel::Content::Monitor);
    EXPECT_FALSE(item("emptyState")->isVisible());
    EXPECT_TRUE(item("resultsList")->isVisible());
    model->monitor().stop();
}

TEST_F(LauncherViewTest, ClipboardAndSnippetRowsShowTheirDetailBesideTheList)
{
    // The JSON text is copied first, so the plain words are newer and selected when the mode
    // opens.
    copyToHistory("{\"key\": 1}", "Terminal");
    copyToHistory("plain words here", "Notes");
    open(LauncherMode::clipboard());
    settle();
    EXPECT_EQ(view()->content(), LauncherViewModel::Content::ListWithDetail);
    ASSERT_TRUE(item("detailView")->isVisible());
    // With a detail beside it the list is 300 wide; at the end of the test, without one, it takes
    // the full 700 of the window.
    EXPECT_EQ(item("resultsList")->width(), 300);
    EXPECT_EQ(text("detailText"), "plain words here");
    EXPECT_TRUE(text("detailFooter").startsWith("Notes · ")) << text("detailFooter").toStdString();
    // Font names depend on the machine, so the family is kept and compared with the one used for
    // code.
    const QString proportional = item("detailText")->property("font").value<QFont>().family();

    press(Qt::Key_Down);
    settle();
    EXPECT_EQ(text("detailText"), "{\"key\": 1}");
    EXPECT_NE(item("detailText")->property("font").value<QFont>().family(), proportional) << "code is monospaced";

    // Snippets show theirs too; the same kind of row in the root list shows the plain list.
    preferences.setSnippets({ Snippet { QUuid::createUuid(), "Greeting", ";hi", "Hello there!" } });
    model->setMode(LauncherMode::snippets());
    settle();
    EXPECT_EQ(view()->content(), LauncherViewModel::Content::ListWithDetail);
    EXPECT_TRUE(item("detailView")->isVisible());
    model->setMode(LauncherMode::root());
    type(";hi");
    settle();
    // The row carries a detail here as well, so it is the mode and not the row that decides
    // whether the detail is shown.
    ASSERT_TRUE(model->selectedItem() && model->selectedItem()->detail);
    EXPECT_EQ(view()->content(), LauncherViewModel::Content::List);
    EXPECT_FALSE(item("detailView")->isVisible());
    EXPECT_EQ(item("resultsList")->width(), 700);
}

TEST_F(LauncherViewTest, ScriptsShowTheirPromptAndOutput)
{
    const QString folder = home.path() + "/scripts";
    // ASSERT_TRUE can only be used where nothing is returned, and on failure it leaves this lambda
    // but not the test.
    const auto script = [&](const QString& name, const QByteArray& header, const QByteArray& body) {
        ASSERT_TRUE(writeUserScript(folder, name, header, body));
    };
    // The argument line makes Return ask for a value first. What is typed then reaches the script
    // as $1, so Ada prints hi Ada.
    script("ask.sh", "# @vantrel.title Greet Someone\n# @vantrel.argument name", "echo \"hi $1\"");
    script("plain.sh", "# @vantrel.title Plain Run", "echo out");
    script("hello.sh", "# @vantrel.title Say Hello", "printf 'line one\\nline two'");
    // The scripts are written before the folder is set and the launcher opened, so they are there
    // when it looks for them.
    preferences.setScriptsFolder(folder);
    open();

    type("greet");
    press(Qt::Key_Return);
    ASSERT_EQ(model->property("mode").toString(), "scriptArgument");
    settle();
    EXPECT_TRUE(item("scriptRunView")->isVisible());
    EXPECT_EQ(text("scriptPrompt"), "Type the name above and press ↩ to run Greet Someone.");
    EXPECT_EQ(hints(), QStringList({ "Run ↩" }));
    // Two views each hold an item named scriptOutput, so the search starts from the view that is
    // meant and not from the root.
    EXPECT_FALSE(findItem(item("scriptRunView"), "scriptOutput")->isVisible()) << "no output yet";

    type("Ada");
    press(Qt::Key_Return);
    // echo ends its output with a line break, but the expected text has none: the end is trimmed
    // before the output is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scriptOutput() == "hi Ada"; }, 10000));
    settle();
    auto* runOutput = findItem(item("scriptRunView"), "scriptOutput");
    EXPECT_TRUE(runOutput->isVisible());
    EXPECT_EQ(runOutput->property("text").toString(), "hi Ada");

    // A script without argument prints into the root mode in place of the list, and stays while
    // the text changes.
    press(Qt::Key_Escape);
    type("say hello");
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scriptOutput() == "line one\nline two"; }, 10000));
    // Changing the query would normally update the list, so this checks that the output keeps its
    // place.
    type("x");
    settle();
    EXPECT_EQ(view()->content(), LauncherViewModel::Content::ScriptOutput);
    auto* rootOutput = findItem(item("scriptOutputView"), "scriptOutput");
    EXPECT_TRUE(item("scriptOutputView")->isVisible());
    EXPECT_EQ(rootOutput->property("text").toString(), "line one\nline two");
    EXPECT_FALSE(item("resultsList")->isVisible());
}

TEST_F(LauncherViewTest, ClicksSelectAndDoubleClicksRun)
{
    openWithThreeApps();
    type("zq");
    ASSERT_EQ(model->selectedID(), "app.one");
    QQuickItem* list = item("resultsList");
    auto* contentItem = list->property("contentItem").value<QQuickItem*>();
    const auto centreOf = [&](const QString& id) {
        for (QQuickItem* row : contentItem->childItems()) {
            // The point is 60 pixels in from the right edge and halfway down, to hit the band away
            // from the title. It is given in scene coordinates for the mouse events.
            if (row->isVisible() && row->property("itemId").toString() == id)
                return row->mapToScene(QPointF(row->width() - 60, row->height() / 2)).toPoint();
        }
        // A fatal assertion cannot be used in a lambda that returns a value, so the failure is
        // recorded and an empty point is returned.
        ADD_FAILURE() << "no row " << id.toStdString();
        return QPoint();
    };

    // Anywhere in the band, the empty part included.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf("app.six"));
    EXPECT_EQ(model->selectedID(), "app.six");
    EXPECT_TRUE(platform.entries("open app").isEmpty()) << "a single click only selects";

    // The row was not selected before, so the double click has to select it as well as open it,
    // and to open it just once.
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, centreOf("app.two"));
    EXPECT_EQ(model->selectedID(), "app.two");
    const QStringList opened = platform.entries("open app");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().contains("two")) << opened.first().toStdString();
}

TEST_F(LauncherViewTest, TheSelectedRowIsScrolledIntoViewByTheLeastAmount)
{
    // The newest copy is on top, so the list starts with number 19, and twelve steps down select
    // number 7.
    for (int i = 0; i < 20; ++i)
        copyToHistory(QString("copied text number %1").arg(i));
    open(LauncherMode::clipboard());
    QQuickItem* list = item("resultsList");
    const auto rowBounds = [&] {
        settle();
        auto* contentItem = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* row : contentItem->childItems()) {
            // The bounds are given relative to the list, so they can be compared with its height
            // whatever the scroll position. A null rectangle means that no selected row was found.
            if (row->isVisible() && row->property("isSelected").toBool())
                return row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        }
        return QRectF();
    };
    const auto contentY = [&] { return list->property("contentY").toReal(); };
    // The starting position is measured and not taken to be 0, as a list may begin elsewhere.
    const qreal top = contentY();

    for (int i = 0; i < 12; ++i)
        press(Qt::Key_Down);
    // moving tells of dragging and flicking, not of a scroll set by code, so this returns as soon
    // as the list has started to move. The wait after it lets the scroll finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("moving").toBool() == false && contentY() > top; }, 2000));
    QTest::qWait(200); // the scroll animates for 0.12 s
    QRectF bounds = rowBounds();
    ASSERT_FALSE(bounds.isNull());
    // Scrolling by the least amount leaves the row at the lower edge: its bottom may be half a
    // pixel below, for rounding, or up to 12 pixels above.
    EXPECT_LE(bounds.bottom(), list->height() + 0.5) << "the selected row is shown whole";
    EXPECT_GE(bounds.bottom(), list->height() - 12) << "and the list moved no further than needed";

    // A row that is already visible does not move the list.
    const qreal scrolled = contentY();
    press(Qt::Key_Up);
    // Waits as long as a scroll would need, so that a move that starts late is noticed too.
    QTest::qWait(200);
    EXPECT_EQ(contentY(), scrolled);
}

TEST_F(LauncherViewTest, TheToastShowsUnderTheSearchBarAndGoes)
{
    open();
    model->showToast("Copied answer");
    settle();
    QQuickItem* toast = item("toast");
    // The toast fades in, so it counts as shown when it has reached full opacity.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isVisible() && toast->opacity() == 1.0; }, 3000));
    EXPECT_EQ(text("toastText"), "Copied answer");
    EXPECT_GE(toast->y(), 61) << "below the search bar and its hairline";

    // The time a toast stays up follows the test clock, but hiding it takes real time, hence the
    // wait after the jump.
    clock.advance(LauncherModel::toastDuration);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast->isVisible(); }, 3000));
}

TEST_F(LauncherViewTest, AFailureToastCarriesTheFailureSymbolNotTheTick)
{
    open();
    QQuickItem* symbol = item("toastSymbol");
    ASSERT_TRUE(symbol);
    // A failure comes before and after the plain toast, so the same symbol item has to change in
    // both directions.
    const struct {
        bool failure;
        const char* text;
        const char* symbol;
    } cases[] = {
        { true, "Settings needs a settings program (GNOME, KDE, Xfce or Cinnamon).", "xmark" },
        { false, "Copied answer", "checkmark" },
        { true, "Couldn't reach the internet", "xmark" },
    };
    for (const auto& c : cases) {
        if (c.failure)
            model->showFailure(c.text);
        else
            model->showToast(c.text);
        // The new text has to be on screen first; otherwise the symbol read next could still
        // belong to the toast before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return text("toastText") == c.text; }, 3000)) << c.text;
        EXPECT_EQ(symbol->property("name").toString(), c.symbol) << c.text;
    }
}

} // namespace
