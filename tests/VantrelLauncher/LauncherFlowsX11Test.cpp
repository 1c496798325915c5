// The launcher's flows in the running program: the panel opened with the global shortcuts over
// another window, driven with real key presses, its rows pasting back into that window.

#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Clipboard/ClipboardRecorder.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Note/NoteController.h"
#include "VantrelLauncher/Shell/OnceFilter.h"

#include "support/FakeAIServer.h"
#include "support/RunningAppTest.h"
#include "support/SceneItems.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class LauncherFlowsX11Test : public RunningAppTest {
protected:
    void SetUp() override
    {
        saved = { preferences().snippets(), preferences().aiCommands(), preferences().customProviders(),
                  preferences().selectedProviderID() };
        RunningAppTest::SetUp();
    }
    void TearDown() override
    {
        RunningAppTest::TearDown();
        for (const auto& owner : owners) {
            owner->kill();
            owner->waitForFinished(1000);
        }
        preferences().setSnippets(saved.snippets);
        preferences().setAiCommands(saved.aiCommands);
        preferences().setCustomProviders(saved.providers);
        preferences().setSelectedProviderID(saved.providerID);
    }

    static Preferences& preferences() { return Preferences::shared(); }
    bool openWith(const char* shortcut)
    {
        return press(shortcut) && QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000);
    }
    QString selectedTitle()
    {
        const std::optional<ResultItem> item = model().selectedItem();
        return item ? item->title : QString();
    }
    bool waitForSelected(const QString& title)
    {
        return QTest::qWaitFor([&] { return selectedTitle() == title; }, 3000);
    }

    // Another client copies `text`, as the user's applications do; it keeps owning the clipboard
    // until something else takes it.
    void copyElsewhere(const QString& text)
    {
        auto owner = copyWithAnotherClient(text);
        ASSERT_TRUE(owner);
        owners.push_back(std::move(owner));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ClipboardAccess::text() == text; }, 5000));
    }
    QStringList history() const
    {
        QStringList texts;
        for (const ClipboardItem& item : delegate->clipboardStore()->items(QString(), 100))
            texts << item.text;
        return texts;
    }
    // Long enough for the clipboard recorder to have looked at every change.
    static void letTheRecorderPoll() { QTest::qWait(3 * int(ClipboardRecorder::pollInterval.count())); }

    struct Saved {
        QList<Snippet> snippets;
        QList<AICommand> aiCommands;
        QList<AIProvider> providers;
        QString providerID;
    } saved;
    std::vector<std::unique_ptr<QProcess>> owners;
};

TEST_F(LauncherFlowsX11Test, ClipboardRowPastesIntoTheWindowAndTheListFollowsNewCopies)
{
    copyElsewhere(QStringLiteral("first copy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history() == QStringList { "first copy" }; }, 3000));
    copyElsewhere(QStringLiteral("second copy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history().size() == 2; }, 3000));

    ASSERT_TRUE(openWith("super+shift+v"));
    EXPECT_EQ(model().mode(), LauncherMode::clipboard());
    EXPECT_TRUE(waitForSelected(QStringLiteral("second copy")));
    ASSERT_TRUE(press("Down"));
    ASSERT_TRUE(waitForSelected(QStringLiteral("first copy")));

    // A copy made while the list shows joins it at once; the selection stays on its row.
    copyElsewhere(QStringLiteral("third copy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().allItems().isEmpty() && model().allItems().first().title == "third copy"; }, 3000));
    EXPECT_EQ(selectedTitle(), QStringLiteral("first copy"));

    // "Paste": the panel goes, the row lands in the window it was opened over, and the
    // clipboard keeps the pasted row without the history recording it again.
    ASSERT_TRUE(press("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher().isVisible(); }, 3000));
    EXPECT_TRUE(window.waitForText(QStringLiteral("first copy")));
    EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("first copy"));
    letTheRecorderPoll();
    EXPECT_EQ(history(), (QStringList { "third copy", "second copy", "first copy" }));
}

TEST_F(LauncherFlowsX11Test, TypedCalculationAndSnippetPasteIntoTheWindow)
{
    preferences().setSnippets({ Snippet { QUuid::createUuid(), QStringLiteral("Greeting"), QStringLiteral("hh"),
                                          QStringLiteral("Hello {clipboard}!") } });
    copyElsewhere(QStringLiteral("world"));

    const struct {
        QString typed;
        const char* keys; // the key that runs the action
        QString selected;
        QString pasted;
    } cases[] = {
        // "Paste Snippet" fills in what the clipboard held when it ran.
        { QStringLiteral("Greeting"), "Return", QStringLiteral("Greeting"), QStringLiteral("Hello world!") },
        // "Paste Answer" is the calculator row's second action.
        { QStringLiteral("2+2"), "ctrl+Return", QStringLiteral("4"), QStringLiteral("4") },
    };
    QString expected;
    for (const auto& c : cases) {
        ASSERT_TRUE(window.activate());
        ASSERT_TRUE(openWith("alt+space")) << c.typed.toStdString();
        ASSERT_TRUE(type(c.typed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().query() == c.typed; }, 3000)) << c.typed.toStdString();
        ASSERT_TRUE(waitForSelected(c.selected)) << selectedTitle().toStdString();
        ASSERT_TRUE(press(c.keys));
        expected += c.pasted;
        EXPECT_TRUE(window.waitForText(expected)) << window.text().toStdString();
        EXPECT_FALSE(launcher().isVisible());
        EXPECT_EQ(ClipboardAccess::text(), c.pasted);
        // Hidden outside the chat, the panel forgets the typed text.
        EXPECT_EQ(model().query(), QString());
    }
    letTheRecorderPoll();
    EXPECT_EQ(history(), QStringList { "world" });
}

class AICommandFlowX11Test : public LauncherFlowsX11Test {
protected:
    void SetUp() override
    {
        LauncherFlowsX11Test::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ai.start());
        ai.on("POST", "/v1/chat/completions", FakeResponse::sse(FakeResponse::openAIEvents({ "They're ", "going." })));
        preferences().setCustomProviders(
            { AIProvider { "fake", "Fake", AIProvider::Kind::openAICompatible, ai.url("/v1"), false, "fake-model" } });
        preferences().setSelectedProviderID("fake");
        preferences().setAiCommands({
            AICommand { "fix", "Fix Grammar", "Fix the grammar.", "checkmark", "", "", true },
            AICommand { "explain", "Explain", "Explain this.", "questionmark", "fake", "", false },
        });
        model().chat().setKeyLookup([](const QString&) { return std::optional<QString>(); });
    }

    // Opens the launcher over `over`, finds the command by its title and runs it with Return.
    void runCommand(TestWindowProcess& over, const QString& title)
    {
        ASSERT_TRUE(over.activate());
        ASSERT_TRUE(openWith("alt+space"));
        ASSERT_TRUE(type(title));
        ASSERT_TRUE(waitForSelected(title)) << selectedTitle().toStdString();
        ASSERT_TRUE(press("Return"));
    }

    FakeAIServer ai;
};

TEST_F(AICommandFlowX11Test, ReplacingCommandPastesTheAnswerOverTheSelection)
{
    TestWindowProcess selecting({ QStringLiteral("--text"), QStringLiteral("Their going."), QStringLiteral("--select") });
    ASSERT_TRUE(selecting.start());
    runCommand(selecting, QStringLiteral("Fix Grammar"));
    ASSERT_TRUE(ai.waitForRequests(1));
    EXPECT_TRUE(ai.lastRequest().body.contains("Fix the grammar.\\n\\n<text>\\nTheir going.\\n</text>"))
        << ai.lastRequest().body.toStdString();
    EXPECT_TRUE(selecting.waitForText(QStringLiteral("They're going.")));
    // The launcher stays away; the answer stays on the clipboard.
    EXPECT_FALSE(launcher().isVisible());
    EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("They're going."));
}

TEST_F(AICommandFlowX11Test, ChatCommandOpensTheChatOnTheSelectionAndKeepsThePasteTarget)
{
    TestWindowProcess selecting({ QStringLiteral("--text"), QStringLiteral("  quantum  \n"), QStringLiteral("--select") });
    ASSERT_TRUE(selecting.start());
    runCommand(selecting, QStringLiteral("Explain"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher().isVisible() && model().mode() == LauncherMode::aiChat(); }, 5000));
    EXPECT_EQ(model().chat().selection(), QStringLiteral("quantum"));
    // A provider without a model still overrides the chat's choice.
    EXPECT_EQ(model().chat().providerOverride(), (AIChatModel::ProviderOverride { "fake", "" }));
    ASSERT_FALSE(model().chat().turns().isEmpty());
    EXPECT_EQ(model().chat().turns().first().shownText(), QStringLiteral("Explain"));
    ASSERT_TRUE(launcher().model()->previousApp());
    EXPECT_EQ(launcher().model()->previousApp()->window, selecting.window());
}

TEST_F(AICommandFlowX11Test, HiddenPanelLetsTheChatViewGoAndShowsTheChatAgain)
{
    const auto messages = [&] { return findSceneItem(launcher().panel()->rootObject(), QStringLiteral("chatMessages")); };
    const auto shownTurns = [&] {
        QQuickItem* list = messages();
        return list ? list->property("count").toInt() : -1;
    };
    model().startNewChat();
    model().chat().send(QStringLiteral("Fix this"));
    launcher().show(LauncherMode::aiChat());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().chat().isStreaming() && model().chat().turns().size() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTurns() == 2; }, 3000));

    // Hidden and shown again at once, the panel keeps the view it built.
    const QPointer<QQuickItem> built = messages();
    launcher().hide(QStringLiteral("test"));
    launcher().show(LauncherMode::aiChat());
    EXPECT_EQ(messages(), built.data());

    launcher().setHiddenLifetime(std::chrono::milliseconds(100));
    launcher().hide(QStringLiteral("test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return built.isNull(); }, 3000)) << "the hidden panel lets the chat view go";
    EXPECT_EQ(shownTurns(), -1);
    EXPECT_EQ(model().chat().turns().size(), 2) << "the chat itself stays";

    launcher().show(LauncherMode::aiChat());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTurns() == 2; }, 3000)) << "the panel shows the chat again";
}

TEST_F(AICommandFlowX11Test, HiddenPanelHandsMemoryBackOnlyAfterAChatViewWasBuilt)
{
    QSignalSpy handedBack(&launcher(), &LauncherController::memoryHandedBack);
    launcher().setHiddenLifetime(std::chrono::milliseconds(100));
    const auto resting = [&] { return launcher().panel()->rootObject()->property("resting").toBool(); };
    const auto chatView = [&] { return findSceneItem(launcher().panel()->rootObject(), QStringLiteral("chatView")); };

    // Each case shows the panel in these modes in turn, hides it and lets it rest.
    const struct {
        const char* shown;
        std::vector<LauncherMode> modes;
        bool handsBack;
    } cases[] = {
        { "a search", { LauncherMode::root() }, false },
        { "the chat", { LauncherMode::aiChat() }, true },
        { "a search after the chat rested", { LauncherMode::root() }, false },
        // The chat view is let go on the way back to the search, before the panel rests.
        { "the chat, then a search", { LauncherMode::aiChat(), LauncherMode::root() }, true },
        { "the clipboard", { LauncherMode::clipboard() }, false },
    };
    const auto chatViewsBuilt = [&] { return launcher().panel()->rootObject()->property("chatViewsBuilt").toInt(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const qsizetype before = handedBack.count();
        const int builtBefore = chatViewsBuilt();
        for (const LauncherMode& mode : c.modes) {
            launcher().show(mode);
            if (mode.kind() == LauncherMode::Kind::aiChat) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return chatView() != nullptr; }, 3000));
            }
        }
        // A rested chat is built again only when the panel shows the chat, not on the way to
        // another mode (a long chat takes tens of MiB).
        EXPECT_EQ(chatViewsBuilt() - builtBefore, std::ranges::count(c.modes, LauncherMode::Kind::aiChat, &LauncherMode::kind));
        launcher().hide(QStringLiteral("test"));
        ASSERT_TRUE(QTest::qWaitFor(resting, 3000));
        EXPECT_EQ(handedBack.count() - before, c.handsBack ? 1 : 0);
        EXPECT_EQ(chatView(), nullptr) << "the resting panel holds no chat view";
    }
}

TEST_F(AICommandFlowX11Test, CommandWithoutASelectionReturnsToTheListWithAHint)
{
    TestWindowProcess empty;
    ASSERT_TRUE(empty.start());
    runCommand(empty, QStringLiteral("Fix Grammar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher().isVisible() && model().toast(); }, 5000));
    EXPECT_EQ(model().mode(), LauncherMode::root());
    EXPECT_EQ(model().toast(), QStringLiteral("Select some text first, then run Fix Grammar."));
    EXPECT_EQ(ai.requestCount(), 0);
    EXPECT_EQ(empty.text(), QString());
}

TEST_F(LauncherFlowsX11Test, ShortcutRightAfterSwitchingAwayShowsThePanelToStay)
{
    // The window system reports a lost keyboard a little late; pressing the shortcut around
    // then must not have that old loss send the new panel away.
    for (const int pause : { 0, 0, 100, 200, 300, 400 }) {
        ASSERT_TRUE(window.activate());
        ASSERT_TRUE(openWith("alt+space")) << pause;
        QTest::qWait(int(OnceFilter::interval.count()));
        ASSERT_TRUE(xdotool({ QStringLiteral("windowactivate"), QString::number(window.window()) }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher().isVisible(); }, 3000)) << pause;
        QTest::qWait(pause);
        ASSERT_TRUE(openWith("alt+space")) << pause;
        QTest::qWait(500);
        EXPECT_TRUE(panelHasKeyboard()) << pause;
    }
}

TEST_F(LauncherFlowsX11Test, PanelGoesWhenAWindowOfOursTakesTheKeyboard)
{
    ASSERT_TRUE(openWith("alt+space"));
    QTest::qWait(int(OnceFilter::interval.count()));
    // The note is the program's own window: no other application comes to front, the panel
    // goes because it lost the keyboard.
    ASSERT_TRUE(press("alt+shift+n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->note()->isVisible(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher().isVisible(); }, 3000));
}

TEST_F(LauncherFlowsX11Test, ConfirmationAlertKeepsThePanelAndAnswersByKey)
{
    const struct {
        const char* key;
        bool confirmed;
    } cases[] = { { "Escape", false }, { "Return", true } };
    for (const auto& c : cases) {
        ASSERT_TRUE(openWith("alt+space")) << c.key;
        bool panelStayed = false;
        QTimer::singleShot(0, [&] {
            const bool alertHasKeyboard = QTest::qWaitFor(
                [] { return QApplication::activeModalWidget() && QApplication::activeModalWidget()->isActiveWindow(); }, 5000);
            panelStayed = alertHasKeyboard && launcher().isVisible();
            press(c.key);
        });
        const bool answer = model().confirmation().ask(QStringLiteral("Delete all unpinned clipboard history?"),
                                                       QStringLiteral("This can't be undone. Pinned items are kept."),
                                                       QStringLiteral("Delete"));
        EXPECT_EQ(answer, c.confirmed) << c.key;
        EXPECT_TRUE(panelStayed) << c.key;
        // The panel takes the keyboard back for the next key.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000)) << c.key;
        ASSERT_TRUE(window.activate());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher().isVisible(); }, 3000));
    }
}

// "Quit Process" asks first; the question must show above the always-on-top panel and hold the
// keyboard, or the next Return would answer it unseen.
TEST_F(LauncherFlowsX11Test, QuitProcessQuestionShowsAboveThePanelWithTheKeyboard)
{
    QProcess child;
    child.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(child.waitForStarted());
    const QString row = QStringLiteral("proc.") + QString::number(child.processId());

    ASSERT_TRUE(openWith("alt+space"));
    ASSERT_TRUE(model().switchMode(QStringLiteral("monitor")));
    ASSERT_TRUE(type(QStringLiteral("sleep")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const ResultItem& item : model().allItems())
            if (item.id == row)
                return true;
        return false;
    }, 5000));
    model().setProperty("selectedID", row);

    // Looks from inside the question's own event loop, once it has had a moment to settle.
    bool alertHadKeyboard = false;
    qsizetype alertPlace = -1;
    qsizetype panelPlace = -1;
    int settled = 0;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* alert = QApplication::activeModalWidget();
        if (!alert || ++settled < 6)
            return;
        look.stop();
        alertHadKeyboard = alert->isActiveWindow();
        const QList<std::uint32_t> stacking
            = X11Connection::windowListProperty(X11Connection::rootWindow(), "_NET_CLIENT_LIST_STACKING");
        alertPlace = stacking.indexOf(std::uint32_t(alert->windowHandle()->winId()));
        panelPlace = stacking.indexOf(std::uint32_t(launcher().panel()->winId()));
        press("Escape");
    });
    look.start();
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !look.isActive() && !QApplication::activeModalWidget(); }, 8000));
    EXPECT_TRUE(alertHadKeyboard);
    ASSERT_GE(panelPlace, 0);
    EXPECT_GT(alertPlace, panelPlace) << "the question is stacked above the panel";
    EXPECT_EQ(child.state(), QProcess::Running) << "Escape answers no";
    child.kill();
    child.waitForFinished();
}

} // namespace
