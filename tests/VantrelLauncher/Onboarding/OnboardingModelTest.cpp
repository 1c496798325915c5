/*
 * Checks the onboarding's state without a window: the page order, the sentences built from the
 * shortcut and dictation key, the permission rows and the AI page. The fixture replaces the system
 * probes with lambdas over its own fields, so a test flips a field and then waits for a refresh or
 * calls an allow method to see the model take it up. Shortcut changes show in the texts at once,
 * while a newly configured AI provider shows only at the next refresh. Those refreshes come from
 * the event loop, so tests wait with qWaitFor or qWait.
 */
#include "VantrelLauncher/Onboarding/OnboardingModel.h"
#include "VantrelLauncher/Shell/PlatformBackends.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/HotKeys/HotKeyCenter.h"

#include "support/HeldKeysGrabber.h"
#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Page = OnboardingModel::Page;
using Id = OnboardingPermissionRows::Id;

class OnboardingModelTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    // Builds the model anew from the current fields. The lambdas capture the fixture and not the
    // values, so a field changed later is seen at the next probe; a test calls make() again when
    // the model should start out with the changed values.
    void make()
    {
        // Starts from the session's services and replaces those whose answers would depend on the
        // machine running the test.
        OnboardingModel::Services services = OnboardingModel::sessionServices(PlatformBackends::choose());
        services.accessibility = [this] { return accessibility; };
        services.accessibilityProblem = [] { return QStringLiteral("Not available: this session has no X11 display."); };
        services.microphone = [this] { return microphone; };
        services.screen = [this] { return screen; };
        // The field is atomic, so this probe may run on another thread while the test writes it.
        services.bluetooth = [this] { return bluetooth.load(); };
        services.reducedMotion = [] { return std::optional(false); };
        services.finish = [this] { ++finished; };
        model = std::make_unique<OnboardingModel>(preferences, services);
        // The tester listens to the row model's signals and aborts the run when they contradict
        // its contents, so the fixture's rows are checked for consistency alongside whatever a
        // test looks at.
        tester = std::make_unique<QAbstractItemModelTester>(model->permissionRows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // The result is a reference, so read it at once and do not hold it across make(), which
    // replaces the model.
    const OnboardingPermissionRows::Row& row(Id id) { return model->permissionRows()->row(id); }
    QString detail(Id id) { return OnboardingPermissionRows::shownDetail(row(id)); }

    TempHome home;
    Preferences preferences;
    bool accessibility = true;
    bool microphone = true;
    bool screen = true;
    std::atomic_bool bluetooth = true;
    int finished = 0;
    // Declared after the fields its services read and before the tester that watches its rows.
    // Members are destroyed in reverse, so the tester goes first, then the model, then the fields.
    std::unique_ptr<OnboardingModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(OnboardingModelTest, PrimaryWalksOnePageAtATimeAndFinishesOnlyOnTheLast)
{
    // The rows must stay in page order, because the loop moves on by calling primary() at the end
    // of each pass. On the last row finished is still 0 before that call, and the fifth press
    // makes it 1.
    const struct {
        Page page;
        QString primary;
        bool back;
        bool wide;
        QString step;
    } pages[] = {
        { Page::welcome, "Get Started", false, true, "Step 1 of 5" },
        { Page::permissions, "Continue", true, false, "Step 2 of 5" },
        { Page::dictation, "Continue", true, false, "Step 3 of 5" },
        { Page::ai, "Continue", true, false, "Step 4 of 5" },
        { Page::done, "Open Vantrel", true, true, "Step 5 of 5" },
    };
    EXPECT_EQ(model->page(), Page::welcome);
    model->back();
    EXPECT_EQ(model->page(), Page::welcome) << "nothing before the first page";
    for (const auto& p : pages) {
        EXPECT_EQ(model->page(), p.page);
        EXPECT_EQ(model->primaryLabel(), p.primary);
        EXPECT_EQ(model->hasBack(), p.back);
        EXPECT_EQ(model->wideHeader(), p.wide);
        EXPECT_EQ(model->stepLabel(), p.step) << "counted as the page dots count";
        EXPECT_EQ(finished, 0);
        model->primary();
    }
    EXPECT_EQ(finished, 1) << "the last page's button finishes";
    EXPECT_EQ(model->page(), Page::done) << "no wrap-around";

    model->back();
    EXPECT_EQ(model->page(), Page::ai);
    // From the fourth of five pages, three more would pass the end. The whole step is refused; it
    // is not cut down to land on the last page.
    model->go(+3);
    EXPECT_EQ(model->page(), Page::ai) << "no skipping past the end";
}

TEST_F(OnboardingModelTest, ReturnAndEscapeBelongToTheRecorderWhileItRecords)
{
    model->primary();
    model->back();
    ASSERT_EQ(model->page(), Page::welcome);
    model->launcherRecorder()->start();
    model->primary();
    EXPECT_EQ(model->page(), Page::welcome);
    EXPECT_TRUE(model->launcherRecorder()->recording());
    model->launcherRecorder()->stop();
    // With the recorder stopped the same call does move on. It also puts the model on a page that
    // has one before it, since back() on the welcome page would do nothing anyway and prove
    // nothing about the recorder.
    model->primary();
    model->launcherRecorder()->start();
    model->back();
    EXPECT_EQ(model->page(), Page::permissions);
    model->launcherRecorder()->stop();
}

TEST_F(OnboardingModelTest, KeycapsAndSentencesNameTheKeysTheLinuxWay)
{
    // The two forms order modifiers differently: keycaps put Shift before Super, while the written
    // form says Super+Shift+V. In this loop the display text only labels a failure.
    const struct {
        Shortcut shortcut;
        QStringList caps;
        QString display;
    } cases[] = {
        { { 49, Shortcut::option }, { "Alt", "Space" }, "Alt+Space" },
        { { 49, Shortcut::control | Shortcut::option }, { "Ctrl", "Alt", "Space" }, "Ctrl+Alt+Space" },
        { { 9, Shortcut::command | Shortcut::shift }, { "Shift", "Super", "V" }, "Super+Shift+V" },
        // A key the table does not know still leaves its (empty) cap.
        { { 250, Shortcut::option | Shortcut::command }, { "Alt", "Super", "" }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingModel::keycaps(c.shortcut), c.caps) << c.display.toStdString();

    QSignalSpy changed(model.get(), &OnboardingModel::shortcutChanged);
    preferences.setLauncherShortcut({ 37, Shortcut::control | Shortcut::option });
    // Counted without waiting, so the signal has to come from within the setter, and once for one
    // change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->keycaps(), (QStringList { "Ctrl", "Alt", "L" }));
    EXPECT_EQ(model->welcomeText(), "Press Ctrl+Alt+L from anywhere to search, run commands, ask AI and more. Setup takes a minute.");

    // The key's name in the sentence never breaks over two lines.
    const struct {
        // On Linux the fn trigger stands for Right Ctrl. The title has an ordinary space in the
        // key's name, and only the closing sentence has the no-break one.
        DictationTrigger trigger;
        QString title;
        QString done;
    } triggers[] = {
        { DictationTrigger::fn, "hold Right Ctrl and talk", "Press Ctrl+Alt+L now to open Vantrel. Hold Right\u00a0Ctrl to dictate." },
        { DictationTrigger::rightOption, "hold Right Alt and talk", "Press Ctrl+Alt+L now to open Vantrel. Hold Right\u00a0Alt to dictate." },
        { DictationTrigger::rightCommand, "hold Right Super and talk",
          "Press Ctrl+Alt+L now to open Vantrel. Hold Right\u00a0Super to dictate." },
    };
    for (const auto& t : triggers) {
        // The setter takes a position in allCases(), not the enum's own value, so the position is
        // looked up.
        model->setTriggerIndex(int(DictationTrigger::allCases().indexOf(t.trigger)));
        EXPECT_EQ(preferences.dictationTrigger(), t.trigger);
        EXPECT_EQ(model->dictationTitle(), t.title);
        EXPECT_EQ(model->doneText(), t.done);
    }
    // The loop's last row left rightCommand selected, which is why that is the value expected to
    // survive.
    model->setTriggerIndex(7);
    EXPECT_EQ(preferences.dictationTrigger(), DictationTrigger::rightCommand) << "an index beyond the list changes nothing";
}

TEST_F(OnboardingModelTest, RefreshesEverySecondOnlyWhileShown)
{
    EXPECT_FALSE(model->isRefreshing());
    // The model was built while the microphone was still granted, so a false reading right after
    // setShown(true) can only come from a fresh probe.
    microphone = false;
    model->setShown(true);
    EXPECT_TRUE(model->isRefreshing());
    EXPECT_FALSE(model->microphoneGranted()) << "showing reads the states at once";
    EXPECT_TRUE(model->header()->running());

    microphone = true;
    // One tick of a second plus half a second of slack.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->microphoneGranted(); }, 1500)) << "the next tick reads it";

    // Closed: no more refreshes and no more header frames.
    model->setShown(false);
    EXPECT_FALSE(model->isRefreshing());
    EXPECT_FALSE(model->header()->running());
    QTest::qWait(100); // a Bluetooth look still under way may land
    // Attached after the pause, so a late Bluetooth answer is not counted as a refresh.
    QSignalSpy states(model.get(), &OnboardingModel::statesChanged);
    microphone = false;
    // Longer than one tick: a timer still running would have read the changed microphone field and
    // reported it.
    QTest::qWait(1300);
    EXPECT_EQ(states.count(), 0);
    EXPECT_TRUE(model->microphoneGranted());
}

TEST_F(OnboardingModelTest, RowsShowTheLinuxStateAndAllowSaysWhatIsMissing)
{
    accessibility = false;
    screen = false;
    bluetooth = false;
    make();
    model->setShown(true);
    // The Bluetooth answer may arrive later than the others, so it is waited for before the rows
    // are checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->bluetoothAllowed() && row(Id::clipboard).done; }, 500));

    // Clipboard and system commands need no grant on Linux.
    EXPECT_TRUE(row(Id::clipboard).done);
    EXPECT_TRUE(row(Id::systemCommands).done);
    EXPECT_FALSE(row(Id::accessibility).done);
    EXPECT_FALSE(row(Id::screen).done);
    EXPECT_FALSE(row(Id::bluetooth).done);
    EXPECT_EQ(detail(Id::screen), "Optional. Lets AI see the window you ask about.") << "nothing is said before the user asks";
    // The rows whose text begins with "Optional." are the ones without a prominent button.
    for (const Id id : { Id::accessibility, Id::clipboard, Id::systemCommands })
        EXPECT_TRUE(row(id).prominent);
    for (const Id id : { Id::screen, Id::bluetooth })
        EXPECT_FALSE(row(id).prominent);

    // "Allow" checks again; what is still missing says what to do.
    model->allow(int(Id::accessibility));
    model->allow(int(Id::screen));
    model->allow(int(Id::bluetooth));
    EXPECT_EQ(detail(Id::accessibility), "Not available: this session has no X11 display.");
    EXPECT_TRUE(detail(Id::screen).contains("X11")) << detail(Id::screen).toStdString();
    // Accessibility and screen answer within the allow() call, but the Bluetooth check finishes
    // later and its message needs a wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail(Id::bluetooth).contains("adapter"); }, 3000));

    // Granted later: the next tick shows the check mark and the row's own detail again.
    accessibility = true;
    bluetooth = true;
    // The limit leaves room for two ticks, in case the Bluetooth answer lands after the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(Id::accessibility).done && row(Id::bluetooth).done; }, 2500));
    EXPECT_EQ(detail(Id::accessibility), "Paste, expand snippets and snap windows.");
    EXPECT_EQ(detail(Id::bluetooth), "Optional. Toggle Bluetooth and connect headphones.");
    // And revoked again: back to the button, with the row's own detail.
    accessibility = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row(Id::accessibility).done; }, 2500));
    // The message from the earlier allow() does not return: the grant in between ended it, and the
    // user has not asked again since.
    EXPECT_EQ(detail(Id::accessibility), "Paste, expand snippets and snap windows.");
}

TEST_F(OnboardingModelTest, MicrophoneAllowChecksForAnInputDevice)
{
    microphone = false;
    make();
    EXPECT_FALSE(model->microphoneGranted());
    EXPECT_EQ(model->microphoneDetail(), "Used only while you hold the key.");
    // The model is never shown in this test, so no refresh timer runs and both changes of state
    // come from allowMicrophone() itself.
    model->allowMicrophone();
    EXPECT_FALSE(model->microphoneGranted());
    EXPECT_TRUE(model->microphoneDetail().startsWith("No microphone found.")) << model->microphoneDetail().toStdString();
    microphone = true;
    model->allowMicrophone();
    EXPECT_TRUE(model->microphoneGranted());
    EXPECT_EQ(model->microphoneDetail(), "Used only while you hold the key.");
}

TEST_F(OnboardingModelTest, AIPageSwitchesAtTheRefreshAfterAProviderIsConfigured)
{
    model->setShown(true);
    EXPECT_FALSE(model->aiConnected());
    // The local runner needs no key: a chosen model configures it.
    preferences.setModelByProvider({ { QStringLiteral("ollama"), QStringLiteral("llama3.2") } });
    preferences.setSelectedProviderID(QStringLiteral("ollama"));
    EXPECT_FALSE(model->aiConnected()) << "only the refresh changes the page";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->aiConnected(); }, 5000));
    // The name is taken from the preferences, so the test does not depend on how the provider is
    // spelled.
    EXPECT_EQ(model->connectedTitle(), "Connected to " + preferences.selectedProvider().name);
    EXPECT_EQ(model->connectedDetail(), "llama3.2");

    // The provider stays selected, but without a chosen model it no longer counts as configured.
    preferences.setModelByProvider({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->aiConnected(); }, 5000)) << "the key setup comes back";
}

TEST_F(OnboardingModelTest, TakenShortcutIsNotAnnouncedAsWorking)
{
    // A center of its own, whose grabber reports Alt+Space (key 49 with option) as held elsewhere.
    // That is also the launcher shortcut in these fresh preferences, so registering it must fail.
    // It is declared before the model that uses it and so outlives it.
    HotKeyCenter center(std::make_unique<HeldKeysGrabber>(QList<Shortcut> { { 49, Shortcut::option } }));
    OnboardingModel::Services services = OnboardingModel::sessionServices(PlatformBackends::choose());
    services.accessibility = [] { return true; };
    services.microphone = [] { return true; };
    services.screen = [] { return true; };
    services.bluetooth = [] { return true; };
    services.reducedMotion = [] { return std::optional(false); };
    // Set before the model is built, since the model gets its services in the constructor.
    services.recorder.hotKeys = &center;
    OnboardingModel taken(preferences, services);
    QSignalSpy changed(&taken, &OnboardingModel::shortcutChanged);

    (void)center.registerShortcut(preferences.launcherShortcut(), [] { });
    // At least one signal is required; how many a failed registration sends is left open.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(taken.shortcutProblem(), "Taken by another program");
    EXPECT_EQ(taken.welcomeText(), "Alt+Space does not work: taken by another program. Record another shortcut below to "
                                   "search, run commands, ask AI and more from anywhere.");
    EXPECT_EQ(taken.doneText(), "Alt+Space does not work: taken by another program. Record another below to open Vantrel "
                                "from anywhere. Hold Right\u00a0Ctrl to dictate.");

    // A free shortcut, registered again as the program does after a change.
    preferences.setLauncherShortcut({ 37, Shortcut::control | Shortcut::option });
    // Dropping the old registration first leaves the center with only the free shortcut, so the
    // problem text can clear.
    center.unregisterAll();
    (void)center.registerShortcut(preferences.launcherShortcut(), [] { });
    EXPECT_TRUE(taken.shortcutProblem().isEmpty());
    EXPECT_EQ(taken.doneText(), "Press Ctrl+Alt+L now to open Vantrel. Hold Right\u00a0Ctrl to dictate.");
}

} // namespace
