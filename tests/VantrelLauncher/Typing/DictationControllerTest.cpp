// Push-to-talk dictation with scripted keys, a hand-moved clock, a fake speech engine and pill,
// and a desk that writes down the clipboard and the paste; the polish goes to the loopback AI server.

#include "VantrelLauncher/Dictation/DictationController.h"

#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/Permissions/PermissionNotifier.h"

#include "TypingTestSupport.h"
#include "support/FakeAIServer.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

using Key = KeyEvent::Key;

// Answers start() and finish() from inside the call, so a test without holds runs straight
// through. With holdStart or holdFinish set, the callback stays in pendingStart or pendingFinish
// until the test completes it, which opens the gaps where a cancel can arrive. The log keeps the
// calls in order.
class FakeEngine final : public DictationController::Engine {
public:
    bool microphone = true;
    bool recording = false;
    bool holdStart = false; // the start waits for completeStart()
    bool holdFinish = false; // the final text waits for completeFinish()
    // Empty lets the start succeed; a value goes to the callback as the error message, and
    // recording stays false.
    std::optional<QString> startFailure;
    // The fixture's cleaner takes off the leading "um " and raises the first letter, hence "Go
    // forward ten meters" in the expectations.
    QString spoken = "um go forward ten meters";
    QStringList log;
    std::function<void(std::optional<QString>)> pendingStart;
    std::function<void(QString)> pendingFinish;

    bool microphoneAllowed() const override { return microphone; }
    bool isRecording() const override { return recording; }
    void warmUp(const QString&, const QStringList&) override { log << "warmUp"; }
    void start(const QString&, const QStringList&, std::function<void(std::optional<QString>)> done) override
    {
        log << "start";
        // Stored before holdStart is looked at, so the immediate and the held answer both go
        // through completeStart().
        pendingStart = std::move(done);
        if (!holdStart)
            completeStart();
    }
    void completeStart()
    {
        // The member is emptied before the callback runs, so a start() made from inside the
        // callback can store its own. An empty pendingStart also tells the Escape test that no
        // start is waiting.
        auto done = std::exchange(pendingStart, {});
        if (!startFailure)
            recording = true;
        // Called after recording is set, so the controller finds isRecording() already true when
        // it hears of the success.
        done(startFailure);
    }
    void finish(std::function<void(QString)> done) override
    {
        log << "finish";
        pendingFinish = std::move(done);
        if (!holdFinish)
            completeFinish();
    }
    // Needs a finish() before it, because calling an empty std::function throws.
    void completeFinish()
    {
        // What was recorded, even when a cancel came in between.
        const QString text = recording || holdFinish ? spoken : QString();
        recording = false;
        std::exchange(pendingFinish, {})(text);
    }
    // Leaves the pending callbacks alone, so a start or a text can still be answered after the
    // cancel and the controller has to cope with it.
    void cancel() override
    {
        log << "cancel";
        recording = false;
    }
};

// Turns what the controller shows into a list of words, so a test can compare the order of the
// pill's states and not just the last one.
class FakePill final : public DictationController::Pill {
public:
    QStringList log;
    bool visible = false;
    bool downloading = false;
    float level = 1;

    void show(State state, std::optional<bool> handsFree) override
    {
        visible = true;
        downloading = false;
        // Indexed by the number of the enumerator, so the order has to follow that of State.
        static const char* names[] { "listening", "transcribing", "polishing" };
        // An absent handsFree counts as false; the suffix appears just for an explicit true.
        log << QString(names[int(state)]) + (handsFree.value_or(false) ? " hands-free" : "");
    }
    void showDownloading(double progress) override
    {
        visible = downloading = true;
        log << QStringLiteral("downloading %1").arg(progress);
    }
    bool isDownloading() const override { return downloading; }
    void flash(const QString& message) override
    {
        visible = true;
        log << "error: " + message;
    }
    void hide() override
    {
        visible = downloading = false;
        log << "hide";
    }
    void pushLevel(float value) override { level = value; }
    void resetLevel() override { level = 0; }
};

// Runs a real controller, clipboard store and preferences against scripted keys, engine, pill and
// desk. The controller's delays pass when a test advances the clock, so 179 ms and 180 ms can be
// told apart exactly. The usual path is press, clock, release, then a look at the logs and
// history().
class DictationControllerTest : public ::testing::Test {
public: // the case tables below drive the fixture
    void SetUp() override
    {
        auto opened = ClipboardStore::open(folder.filePath("clipboard.sqlite"));
        ASSERT_TRUE(opened);
        store = std::move(*opened);
        preferences.setDictationEnabled(true);
        preferences.setDictationSounds(true);
        // With the polish off, a release leads to the paste without any network.
        // DictationPolishTest switches it on after this SetUp has run.
        preferences.setDictationPolish(false);
        // The name given here is what the desk writes into "paste into Editor", the entry that
        // pasted() looks for.
        desk.front = RunningApplication { "org.example.Editor", "Editor", 42, 7, {}, {} };
        build();
    }
    void build()
    {
        // An assignment alone would construct the new controller while the old one was still alive
        // and attached to the same keys, engine and desk.
        controller.reset();
        controller = std::make_unique<DictationController>(
            preferences, *store,
            DictationController::Parts { keys, engine, pill, desk, clock,
                                         [this](const QString& name) { sounds << name; }, [this] { return trusted; },
                                         // Drops the filler and starts with a capital, as the cleaner does.
                                         [](const QString& text) {
                                             // remove() changes the string in place, so it works
                                             // on a copy of the constant argument.
                                             QString cleaned = QString(text).remove(QStringLiteral("um ")).trimmed();
                                             // An empty string has no first character to raise.
                                             if (!cleaned.isEmpty())
                                                 cleaned[0] = cleaned[0].toUpper();
                                             return cleaned;
                                         },
                                         QStringLiteral("Fix the dictated text."),
                                         [](const QString&) { return std::optional<QString>(); }, &network });
        // Tests that change the switch, the trigger or the trust call this again before they look.
        // The sounds and polish settings are changed without it and still count for the next
        // dictation.
        controller->configure();
    }

    // Right Ctrl is the key of DictationTrigger::fn, so these helpers reach the controller just
    // while that trigger is set.
    void press() { keys.press(Key::rightControl); }
    void release() { keys.release(Key::rightControl); }
    // A press held this long, then released.
    void hold(std::chrono::milliseconds length)
    {
        press();
        clock.advance(length);
        release();
    }
    // Gives each row as "application: text", up to 50 of them; a row without a source application
    // starts with ": ".
    QStringList history() const
    {
        QStringList rows;
        for (const ClipboardItem& item : store->items(QString(), 50))
            rows << item.sourceApp.value_or(QString()) + ": " + item.text;
        return rows;
    }
    // Looks for a whole log entry, so text that was typed into the Editor does not count. Once
    // true it stays true until the test clears desk.log.
    bool pasted() const { return desk.log.contains("paste into Editor"); }

    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<ClipboardStore> store;
    Preferences preferences;
    ScriptedKeyListener keys;
    FakeEngine engine;
    FakePill pill;
    RecordingDesk desk;
    ManualClock clock;
    QNetworkAccessManager network;
    QStringList sounds;
    // Read through the lambda in build(), so a test can withdraw the trust while the controller
    // exists.
    bool trusted = true;
    // Declared last and so destroyed first, while the store, the fakes and the network manager it
    // was given still exist.
    std::unique_ptr<DictationController> controller;
};

TEST_F(DictationControllerTest, HoldingTheKeyRecordsAndTheReleasePastesTheCleanedText)
{
    press();
    EXPECT_EQ(engine.log, (QStringList { "warmUp", "start" })) << "recording starts at the press";
    EXPECT_TRUE(keys.escapeGrabbed) << "Escape is taken while dictating";
    // The pill and the start sound wait 180 ms after the press so that a short tap shows nothing,
    // although the engine has been recording since the press.
    clock.advance(179ms);
    EXPECT_TRUE(pill.log.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(pill.log, QStringList { "listening" });
    EXPECT_EQ(sounds, QStringList { "Tink" });

    clock.advance(500ms);
    // The release comes at 680 ms. The fakes answer at once and the polish is off, so everything
    // from the transcription to the paste happens inside this call; just the restore waits for the
    // clock.
    release();
    EXPECT_EQ(sounds, (QStringList { "Tink", "Pop" }));
    EXPECT_TRUE(pill.log.contains("transcribing"));
    EXPECT_EQ(history(), QStringList { "Dictation: Go forward ten meters" });
    EXPECT_EQ(desk.log, (QStringList { "snapshot", "write Go forward ten meters", "paste into Editor" }));
    EXPECT_EQ(pill.log.last(), "hide");
    EXPECT_FALSE(controller->isDictating());
    EXPECT_FALSE(keys.escapeGrabbed);
    EXPECT_EQ(engine.log.last(), "warmUp") << "the engine is readied for the next dictation";

    // The user's copy returns 400 ms after the paste: at 399 ms the log still has its three
    // entries, and one more millisecond brings the fourth.
    clock.advance(399ms);
    EXPECT_EQ(desk.log.size(), 3);
    clock.advance(1ms);
    EXPECT_EQ(desk.log.last(), "restore user's copy");
}

TEST_F(DictationControllerTest, TheTextIsPastedOnlyOnceTheUsersClipboardIsSaved)
{
    // The desk keeps its snapshot callback until desk.release(), which stretches the moment
    // between asking for the clipboard and having it.
    desk.holdAnswers = true;
    press();
    clock.advance(680ms);
    release();
    EXPECT_EQ(history(), QStringList { "Dictation: Go forward ten meters" });
    EXPECT_EQ(desk.log, QStringList { "snapshot" }) << "the clipboard is not replaced before it is saved";
    EXPECT_EQ(desk.clipboard, "user's copy");
    // Longer than the 400 ms before a restore, so the restore seen at the end shows that this
    // delay runs from the paste and not from the key's release.
    clock.advance(1s);
    desk.release();
    EXPECT_EQ(desk.log, (QStringList { "snapshot", "write Go forward ten meters", "paste into Editor" }));
    clock.advance(400ms);
    EXPECT_EQ(desk.log.last(), "restore user's copy");
}

TEST_F(DictationControllerTest, AClipboardThatCouldNotBeSavedIsNeverReplaced)
{
    desk.snapshotFails = true;
    const struct {
        // The dictated text has 21 characters, so a limit of 40 lets it be typed and a limit of 5
        // does not.
        qsizetype typeable;
        QStringList desk;
        bool notice;
    } cases[] {
        { 40, { "snapshot", "type into Editor: Go forward ten meters" }, false },
        // Too long to type: nothing goes in, the pill says where the text is.
        { 5, { "snapshot" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeable);
        desk.log.clear();
        pill.log.clear();
        desk.typeableLength = c.typeable;
        press();
        clock.advance(500ms);
        release();
        // Well past the 400 ms of a restore: as nothing was written to the clipboard, no restore
        // may turn up in the log either.
        clock.advance(1s);
        EXPECT_EQ(desk.log, c.desk);
        EXPECT_EQ(desk.clipboard, "user's copy");
        EXPECT_EQ(pill.log.last(), c.notice ? "error: " + DictationController::clipboardNotKeptNotice : "hide");
    }
    // Both cases dictate the same words, and the history holds them once.
    EXPECT_EQ(history(), QStringList { "Dictation: Go forward ten meters" }) << "the text stays in the history";
}

TEST_F(DictationControllerTest, ShortPressesAreDiscarded)
{
    const struct {
        std::chrono::milliseconds held;
        QStringList pill;
        QStringList sounds;
    } cases[] {
        { 100ms, { "hide" }, {} },                        // a tap: no pill, no sound
        { 200ms, { "listening", "hide" }, { "Tink" } },   // between 0.18 s and 0.25 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.count());
        pill.log.clear();
        sounds.clear();
        engine.log.clear();
        hold(c.held);
        clock.advance(1s); // no double tap with the next case
        EXPECT_EQ(pill.log, c.pill);
        EXPECT_EQ(sounds, c.sounds);
        // Recording began at the press in both cases, so even a tap without a pill has to tell the
        // engine to drop what it has.
        EXPECT_TRUE(engine.log.contains("cancel"));
        EXPECT_FALSE(engine.log.contains("finish"));
        EXPECT_FALSE(controller->isDictating());
    }
    EXPECT_TRUE(desk.log.isEmpty());
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(DictationControllerTest, DoubleTapRecordsHandsFreeUntilTheNextRelease)
{
    // The first tap ends at 100 ms and the second runs from 300 to 400 ms, so the two releases are
    // 300 ms apart, inside the 450 ms.
    hold(100ms);
    clock.advance(200ms);
    hold(100ms); // released within 0.45 s of the first release
    EXPECT_TRUE(controller->isHandsFree());
    EXPECT_TRUE(controller->isDictating());
    EXPECT_EQ(pill.log.last(), "listening hands-free");
    // The first tap was too short for the sound, so the single one belongs to the hands-free
    // recording.
    EXPECT_EQ(sounds, QStringList { "Tink" });

    // Typing while hands-free with the key up does not cancel.
    keys.type("abc");
    EXPECT_TRUE(controller->isDictating());

    clock.advance(3s);
    press();
    EXPECT_TRUE(pill.log.last() == "listening hands-free") << "the press that ends hands-free acts at its release";
    // Held this briefly, an ordinary press would be discarded as a tap. In hands-free mode the
    // length does not matter and the release finishes the recording.
    clock.advance(50ms);
    release();
    EXPECT_FALSE(controller->isHandsFree());
    EXPECT_TRUE(pasted());

    // The taps that ended hands-free do not open a new double tap.
    desk.log.clear();
    // This tap ends 300 ms after the release that finished hands-free, near enough for a double
    // tap if that release had counted as a first one.
    clock.advance(200ms);
    hold(100ms);
    EXPECT_FALSE(controller->isHandsFree());
}

TEST_F(DictationControllerTest, ASecondTapTooLateIsANewFirstTap)
{
    hold(100ms);
    // The second release comes 450 + 100 = 550 ms after the first, over the limit of 450 ms. The
    // third comes 200 + 100 = 300 ms after the second, which therefore has to be remembered as a
    // first tap.
    clock.advance(450ms);
    hold(100ms);
    EXPECT_FALSE(controller->isHandsFree());
    clock.advance(200ms);
    hold(100ms);
    EXPECT_TRUE(controller->isHandsFree());
}

TEST_F(DictationControllerTest, DoubleTapWhileTheFirstStartIsPendingRecordsHandsFree)
{
    engine.holdStart = true;
    hold(100ms);  // the first tap's cancel waits behind its start
    clock.advance(100ms);
    hold(100ms);
    EXPECT_TRUE(controller->isHandsFree());
    engine.completeStart();
    EXPECT_TRUE(engine.recording) << "the hands-free start supersedes the queued cancel";
    EXPECT_FALSE(engine.log.contains("cancel"));
    EXPECT_TRUE(controller->isDictating());
    EXPECT_EQ(pill.log.last(), "listening hands-free");

    // Pressed and released with no time in between, which still finishes the recording because
    // hands-free is on.
    press();
    release();
    EXPECT_TRUE(pasted());
}

TEST_F(DictationControllerTest, TypingOrAChordWhileHeldCancels)
{
    press();
    clock.advance(300ms);
    // A typed letter cancels at once, before the key goes up, so the release below has nothing
    // left to finish.
    keys.type("a"); // the letter reaches the application
    EXPECT_TRUE(engine.log.contains("cancel"));
    EXPECT_FALSE(controller->isDictating());
    release();
    EXPECT_FALSE(engine.log.contains("finish"));

    // Another modifier: recording goes on, the release cancels instead of finishing.
    engine.log.clear();
    // Separates the two halves of the test, so that the next press is not taken together with the
    // last release.
    clock.advance(1s);
    press();
    keys.press(Key::otherModifier);
    EXPECT_TRUE(controller->isDictating());
    clock.advance(300ms);
    release();
    EXPECT_TRUE(engine.log.contains("cancel"));
    EXPECT_FALSE(engine.log.contains("finish"));
    EXPECT_FALSE(pasted());
}

TEST_F(DictationControllerTest, EscapeCancelsInEveryDictatingState)
{
    const struct {
        const char* name;
        // Takes the fixture itself, so each row can bring the controller into its state with the
        // same helpers the tests use.
        std::function<void(DictationControllerTest&)> reach;
    } states[] {
        { "held", [](DictationControllerTest& t) { t.press(); t.clock.advance(300ms); } },
        { "hands-free", [](DictationControllerTest& t) { t.hold(100ms); t.clock.advance(100ms); t.hold(100ms); } },
        { "starting", [](DictationControllerTest& t) { t.engine.holdStart = true; t.press(); } },
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        s.reach(*this);
        ASSERT_TRUE(controller->isDictating());
        keys.press(Key::escape);
        // Just the "starting" row leaves a start unanswered. Answering it after Escape shows that
        // a late success does not bring the dictation back.
        if (engine.pendingStart)
            engine.completeStart();
        engine.holdStart = false;
        EXPECT_FALSE(controller->isDictating());
        EXPECT_EQ(pill.log.last(), "hide");
        EXPECT_FALSE(keys.escapeGrabbed);
        release(); // a later release finds nothing to insert
        // Leaves the 450 ms window behind, so a press in the next row is not joined to this one as
        // a double tap.
        clock.advance(1s);
        EXPECT_FALSE(pasted());
    }
    EXPECT_TRUE(history().isEmpty());

    // Escape with nothing dictating is the application's.
    engine.log.clear();
    keys.press(Key::escape);
    EXPECT_TRUE(engine.log.isEmpty());
}

TEST_F(DictationControllerTest, StartFailureShowsItsMessageAndMissingMicrophoneAsksForPermission)
{
    engine.startFailure = QStringLiteral("Speech recognition is not available for English (United States)");
    press();
    EXPECT_EQ(pill.log, QStringList { "error: " + *engine.startFailure });
    EXPECT_FALSE(controller->isDictating());
    // Goes past the 180 ms at which the listening pill would appear, so its timer must have been
    // dropped with the failed start.
    clock.advance(300ms);
    EXPECT_EQ(pill.log.size(), 1) << "no listening pill after a failed start";
    release();

    engine.startFailure.reset();
    engine.microphone = false;
    engine.log.clear();
    // The notifier is shared, but a spy counts just the signals sent after it is made, so it is
    // created right before the press.
    QSignalSpy asked(&PermissionNotifier::shared(), &PermissionNotifier::needsPermissions);
    clock.advance(1s);
    press();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(engine.log.contains("start"));
    EXPECT_FALSE(controller->isDictating());
    release();
}

TEST_F(DictationControllerTest, CancelWhileTranscribingInsertsNothing)
{
    // With this set, completeFinish() hands over the spoken words even though the cancel has
    // cleared recording. It is therefore the controller that has to throw them away.
    engine.holdFinish = true;
    press();
    clock.advance(300ms);
    release();
    EXPECT_EQ(pill.log.last(), "transcribing");
    EXPECT_TRUE(controller->isDictating()) << "Escape still belongs to the dictation";
    keys.press(Key::escape);
    EXPECT_EQ(pill.log.last(), "hide");
    engine.completeFinish(); // the engine's text comes in after the cancel
    EXPECT_FALSE(pasted());
    EXPECT_TRUE(history().isEmpty());
    EXPECT_FALSE(controller->isDictating());

    // A finish queued behind a pending start is cancelled the same way.
    engine.holdFinish = false;
    engine.holdStart = true;
    clock.advance(1s);
    press();
    clock.advance(300ms);
    release();
    keys.press(Key::escape);
    // The start succeeds after both the release and Escape have come in; the finish that waited
    // behind it must not run any more.
    engine.completeStart();
    EXPECT_FALSE(pasted());
    EXPECT_FALSE(controller->isDictating());
}

TEST_F(DictationControllerTest, AWindowGoneSinceTheStartGetsNothingPasted)
{
    press();
    clock.advance(300ms);
    // The target goes away between press and release. The words still reach the history, so the
    // user can get them back.
    desk.targetRunning = false;
    release();
    EXPECT_EQ(history(), QStringList { "Dictation: Go forward ten meters" });
    EXPECT_FALSE(desk.log.join(" ").contains("paste"));
    EXPECT_TRUE(pill.log.last().startsWith("error: ")) << "the pill says where the text went";
}

TEST_F(DictationControllerTest, ListensOnlyWhileEnabledAndTrustedAndFollowsTheTrigger)
{
    EXPECT_TRUE(controller->isListening());
    preferences.setDictationEnabled(false);
    controller->configure();
    EXPECT_FALSE(controller->isListening());
    press();
    EXPECT_FALSE(engine.log.contains("start"));
    release();

    preferences.setDictationEnabled(true);
    preferences.setDictationTrigger(DictationTrigger::rightOption);
    controller->configure();
    EXPECT_TRUE(controller->isListening());
    press(); // Right Ctrl is no longer the trigger
    EXPECT_FALSE(engine.log.contains("start"));
    release();
    keys.press(Key::rightAlt);
    EXPECT_TRUE(engine.log.contains("start"));
    keys.release(Key::rightAlt);

    trusted = false;
    controller->configure();
    EXPECT_FALSE(controller->isListening());
    // Puts back the trigger that press() and release() depend on.
    preferences.setDictationTrigger(DictationTrigger::fn);
}

TEST_F(DictationControllerTest, TriggerKeysAndTheirLinuxNames)
{
    EXPECT_EQ(DictationController::keyFor(DictationTrigger::fn), Key::rightControl);
    EXPECT_EQ(DictationController::keyFor(DictationTrigger::rightOption), Key::rightAlt);
    EXPECT_EQ(DictationController::keyFor(DictationTrigger::rightCommand), Key::rightSuper);
    EXPECT_EQ(DictationController::keyLabel(DictationTrigger::fn), "Right Ctrl");
    EXPECT_EQ(DictationController::keyLabel(DictationTrigger::rightOption), "Right Alt");
    EXPECT_EQ(DictationController::keyLabel(DictationTrigger::rightCommand), "Right Super");
}

TEST_F(DictationControllerTest, SoundsOffPlaysNothing)
{
    preferences.setDictationSounds(false);
    hold(600ms);
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(pasted());
}

// Adds a loopback AI server, set as the selected provider, to the dictation fixture. Two times run
// side by side: the server does not know the ManualClock, so its delays pass in real time, while
// the controller's limit on the polish passes when a test advances the clock.
class DictationPolishTest : public DictationControllerTest {
protected:
    void SetUp() override
    {
        // The server has to be up before its url() can go into the provider below.
        ASSERT_TRUE(server.start());
        DictationControllerTest::SetUp();
        preferences.setCustomProviders(
            { AIProvider { "fake-local", "Fake Local", AIProvider::Kind::openAICompatible, server.url("/l/v1"), false, "" } });
        // The polish needs the provider as well as a model for it;
        // NoUsableProviderPastesTheCleanedTextAtOnce takes both away and gets the cleaned text.
        preferences.setModelByProvider({ { "fake-local", "local-test" } });
        preferences.setSelectedProviderID("fake-local");
        preferences.setDictationPolish(true);
    }
    void TearDown() override
    {
        preferences.setDictationPolish(false);
        preferences.setCustomProviders({});
    }
    // Has to be called before the dictation, since the request goes out at the release. Delaying
    // the first piece holds back the whole answer.
    void answerAfter(std::chrono::milliseconds delay, const QStringList& texts)
    {
        FakeResponse response = FakeResponse::sse(FakeResponse::openAIEvents(texts));
        if (!response.pieces.isEmpty())
            response.pieces.first().delay = delay;
        server.on("POST", "/l/v1/chat/completions", response);
    }
    FakeAIServer server;
};

TEST_F(DictationPolishTest, AnAnswerWithinTheLimitIsPastedTrimmed)
{
    // The pieces join to a sentence with line breaks around it, which must be gone from the
    // clipboard. The spelling "metres" tells the polished text from the cleaned one, which has
    // "meters".
    answerAfter(50ms, { "\n\n", "Go forward ten metres.", "\n" });
    hold(600ms);
    EXPECT_EQ(pill.log.last(), "polishing");
    // Runs the event loop so that the network can answer. The manual clock stands still meanwhile,
    // so the limit cannot run out however slow the machine is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasted(); }, 5000));
    EXPECT_TRUE(desk.log.contains("write Go forward ten metres."));
    // The chat-completions dialect carries the instruction as its first message.
    const QJsonArray messages = server.lastRequest().json().value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(), "Fix the dictated text.");
    EXPECT_EQ(messages[1].toObject().value("content").toString(), "Go forward ten meters");
}

TEST_F(DictationPolishTest, ALateAnswerFallsBackToTheCleanedTextAndTheRequestIsClosed)
{
    answerAfter(30s, { "too late" });
    hold(600ms);
    // Makes sure the request has arrived before the clock moves; otherwise there might be no
    // connection whose closing could be seen.
    ASSERT_TRUE(server.waitForRequests(1));
    // The limit is six seconds: nothing is pasted at 5999 ms, and at 6000 ms the cleaned text goes
    // in without the answer.
    clock.advance(5999ms);
    EXPECT_FALSE(pasted());
    clock.advance(1ms);
    EXPECT_TRUE(desk.log.contains("write Go forward ten meters"));
    EXPECT_TRUE(pasted());
    EXPECT_TRUE(server.waitForClientDisconnects(1, 5s));
}

TEST_F(DictationPolishTest, EscapeWhilePolishingInsertsNothing)
{
    answerAfter(30s, { "too late" });
    hold(600ms);
    ASSERT_TRUE(server.waitForRequests(1));
    keys.press(Key::escape);
    EXPECT_EQ(pill.log.last(), "hide");
    // Passes the six-second limit, so the fallback to the cleaned text has to be cancelled along
    // with the request.
    clock.advance(7s);
    EXPECT_FALSE(pasted());
    EXPECT_TRUE(history().isEmpty());
    EXPECT_TRUE(server.waitForClientDisconnects(1, 5s));
}

TEST_F(DictationPolishTest, NoUsableProviderPastesTheCleanedTextAtOnce)
{
    preferences.setCustomProviders({});
    preferences.setModelByProvider({});
    hold(600ms);
    // No event loop runs between the release and this check, so the paste has to happen inside
    // hold().
    EXPECT_TRUE(pasted());
    EXPECT_FALSE(pill.log.contains("polishing"));
}

} // namespace
