/*
 * Sends key clicks to a plain QWindow and checks what ShortcutRecorderModel makes of them. The
 * recorder is never handed that window, yet between start() and stop() it takes the keys before
 * they get there. An accepted chord is written to Preferences and ends the recording; a refused
 * one beeps and leaves recording on. The hooks log the releasing and restoring of grabs and count
 * the beeps, so most tests need no real hot keys, and the last one connects a HotKeyCenter whose
 * grabber refuses Alt+Space.
 */
#include "VantrelLauncher/Settings/ShortcutRecorderModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/HotKeys/HotKeyCenter.h"

#include "support/HeldKeysGrabber.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class ShortcutRecorderModelTest : public ::testing::Test {
protected:
    ShortcutRecorderModelTest()
    {
        hooks.suspendGrabs = [this](bool suspended) { grabs << (suspended ? "released" : "restored"); };
        hooks.beep = [this] { ++beeps; };
        // The shortcut to edit is given as a getter and a setter of Preferences, so the model
        // itself is not tied to the launcher's.
        recorder = std::make_unique<ShortcutRecorderModel>(preferences, &Preferences::launcherShortcut,
                                                           &Preferences::setLauncherShortcut, hooks);
        window.show();
        // Keys are sent to this window, so it has to be on screen before a test begins.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&window, key, modifiers); }

    TempHome home;
    Preferences preferences;
    ShortcutRecorderModel::Hooks hooks;
    QStringList grabs;
    int beeps = 0;
    // Declared after the preferences, the log and the counter that it and its hooks use, so it is
    // destroyed before them.
    std::unique_ptr<ShortcutRecorderModel> recorder;
    QWindow window;
};

TEST_F(ShortcutRecorderModelTest, ShowsTheShortcutTheLinuxWay)
{
    EXPECT_EQ(recorder->label(), "Alt+Space");
    // The first toggle starts recording and the second one ends it; as no key came in between, the
    // shortcut is unchanged and its label returns.
    recorder->toggle();
    EXPECT_EQ(recorder->label(), "Press keys…");
    recorder->toggle();
    EXPECT_EQ(recorder->label(), "Alt+Space");
}

TEST_F(ShortcutRecorderModelTest, KeysWhileRecording)
{
    const Shortcut before = preferences.launcherShortcut();
    // Each row gives a key and the state expected after it. Shift+L beeps once and recording goes
    // on, Alt alone is awaited silently, and Escape ends recording without a beep. In no row may
    // the stored shortcut change.
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stillRecording;
        int beeps;
    } refusals[] {
        { "a bare letter", Qt::Key_L, Qt::NoModifier, true, 1 },
        { "Shift alone takes a capital letter", Qt::Key_L, Qt::ShiftModifier, true, 1 },
        { "Shift alone takes a digit's sign", Qt::Key_1, Qt::ShiftModifier, true, 1 },
        { "Shift alone takes a space", Qt::Key_Space, Qt::ShiftModifier, true, 1 },
        { "Shift alone takes Tab from focus moves", Qt::Key_Tab, Qt::ShiftModifier, true, 1 },
        { "a key the table does not know", Qt::Key_MediaPlay, Qt::AltModifier, true, 1 },
        { "a modifier on its own waits for the chord", Qt::Key_Alt, Qt::AltModifier, true, 0 },
        { "Escape ends recording", Qt::Key_Escape, Qt::NoModifier, false, 0 },
    };
    for (const auto& c : refusals) {
        // The counter is set back for each row, so the expected number is that of a single key.
        beeps = 0;
        recorder->start();
        key(c.key, c.modifiers);
        EXPECT_EQ(recorder->recording(), c.stillRecording) << c.what;
        EXPECT_EQ(beeps, c.beeps) << c.what;
        EXPECT_EQ(preferences.launcherShortcut(), before) << c.what;
        // Refused keys leave the recorder running, so it is stopped before the next row. After the
        // Escape row it has already stopped, and stopping again must do no harm.
        recorder->stop();
    }
}

TEST_F(ShortcutRecorderModelTest, ChordRecordsWithGrabsReleasedMeanwhile)
{
    int registrations = 0;
    // Preferences calls this when a shortcut changes, which is where the program registers its hot
    // keys; the count shows how often a recording would cause that.
    preferences.onShortcutsChanged = [&] { ++registrations; };
    recorder->start();
    EXPECT_EQ(grabs, QStringList { "released" });
    key(Qt::Key_L, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 37, Shortcut::option | Shortcut::shift }));
    EXPECT_EQ(recorder->label(), "Alt+Shift+L");
    // One recording gives exactly one release and one restore. Without the restore, global
    // shortcuts would stay dead after recording.
    EXPECT_EQ(grabs, QStringList({ "released", "restored" }));
    EXPECT_EQ(registrations, 1) << "the new shortcut is registered at once";

    // Super counts as command, Ctrl as control.
    recorder->start();
    // Qt reports the Super key as MetaModifier on Linux; key code 49 is Space.
    key(Qt::Key_Space, Qt::MetaModifier | Qt::ControlModifier);
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 49, Shortcut::command | Shortcut::control }));
}

TEST_F(ShortcutRecorderModelTest, RecordingTakesTheKeysFromTheWindow)
{
    // Counts the presses that get as far as the window. It returns false, so it swallows nothing
    // itself.
    struct Counter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a press and 0 for other events, so the release that
            // keyClick also sends is not counted.
            presses += event->type() == QEvent::KeyPress;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    recorder->start();
    key(Qt::Key_L);
    EXPECT_EQ(counter.presses, 0) << "a beeped key is taken too";
    recorder->stop();
    key(Qt::Key_L);
    EXPECT_EQ(counter.presses, 1) << "after recording, keys reach the window again";
}

// Counterpart of the refusals above: Shift+L would take a capital letter away from typing, whereas
// Shift+F5 takes no character and may be recorded.
TEST_F(ShortcutRecorderModelTest, ShiftGoesWithKeysThatTypeNothing)
{
    const struct {
        Qt::Key key;
        Shortcut recorded;
    } cases[] {
        { Qt::Key_F5, { 96, Shortcut::shift } },
        { Qt::Key_Home, { 115, Shortcut::shift } },
        { Qt::Key_PageDown, { 121, Shortcut::shift } },
        { Qt::Key_Left, { 123, Shortcut::shift } },
        { Qt::Key_Delete, { 117, Shortcut::shift } },
        { Qt::Key_Insert, { 114, Shortcut::shift } },
    };
    // Successive rows expect different shortcuts, so a value left over from the row before cannot
    // pass for a fresh recording.
    for (const auto& c : cases) {
        recorder->start();
        key(c.key, Qt::ShiftModifier);
        EXPECT_FALSE(recorder->recording()) << c.recorded.linuxDisplay().toStdString();
        EXPECT_EQ(preferences.launcherShortcut(), c.recorded) << c.recorded.linuxDisplay().toStdString();
    }
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(recorder->label(), "Shift+Insert");
}

TEST_F(ShortcutRecorderModelTest, CombinationOfAnotherShortcutIsRefusedNamingIt)
{
    preferences.setNoteShortcut({ 45, Shortcut::option | Shortcut::shift });
    // Key code 0 is the A key, so a zero code must not be read as having no shortcut.
    preferences.setAiShortcut({ 0, Shortcut::control | Shortcut::option });
    preferences.setClipboardShortcut({ 9, Shortcut::command | Shortcut::shift });
    const Shortcut before = preferences.launcherShortcut();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* named;
    } cases[] {
        { Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier, "Alt+Shift+N is already used by Floating note." },
        { Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+A is already used by AI on selected text." },
        { Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, "Super+Shift+V is already used by Clipboard history." },
        { Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier,
          "Ctrl+Alt+Left is already used by the window shortcut Left Half." },
    };
    for (const auto& c : cases) {
        beeps = 0;
        // A conflict is handled like a refused key, with a beep and recording still on, and in
        // addition gives a notice naming the owner of the combination.
        recorder->start();
        key(c.key, c.modifiers);
        EXPECT_TRUE(recorder->recording()) << c.named;
        EXPECT_EQ(beeps, 1) << c.named;
        EXPECT_EQ(recorder->notice(), QString::fromUtf8(c.named));
        EXPECT_EQ(preferences.launcherShortcut(), before) << c.named;
        recorder->stop();
        EXPECT_TRUE(recorder->notice().isEmpty()) << "the reason goes with the recording";
    }

    // The window keys count only while they are on; the recorder's own shortcut is no conflict.
    preferences.setWindowShortcutsEnabled(false);
    recorder->start();
    key(Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 123, Shortcut::control | Shortcut::option }));
    // Ctrl+Alt+Left is now the recorder's own shortcut, so recording it a second time has to end
    // normally instead of reporting a conflict.
    recorder->start();
    key(Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->recording());
}

TEST_F(ShortcutRecorderModelTest, TakenShortcutSaysSoUntilAFreeOneIsRecorded)
{
    // This grabber refuses Alt+Space as though another program had it; other combinations can be
    // registered.
    HotKeyCenter center(std::make_unique<HeldKeysGrabber>(QList<Shortcut> { { 49, Shortcut::option } }));
    // As the program does: every change registers the shortcuts again, and recording lets them go.
    bool suspended = false;
    auto registerAll = [&] {
        // Dropping all registrations first makes a repeated call harmless, and it is all that
        // happens while recording has suspended the grabs.
        center.unregisterAll();
        if (!suspended)
            (void)center.registerShortcut(preferences.launcherShortcut(), [] { });
    };
    preferences.onShortcutsChanged = registerAll;
    ShortcutRecorderModel::Hooks taking;
    // Through this pointer the model learns which registrations were refused.
    taking.hotKeys = &center;
    taking.suspendGrabs = [&](bool on) {
        suspended = on;
        registerAll();
    };
    taking.beep = [this] { ++beeps; };
    ShortcutRecorderModel held(preferences, &Preferences::launcherShortcut, &Preferences::setLauncherShortcut, taking);
    QSignalSpy changed(&held, &ShortcutRecorderModel::changed);
    // Runs after the model and the spy exist, so that the refusal arrives as a change signal and
    // not as a state found at construction.
    registerAll();

    EXPECT_EQ(held.problem(), "Taken by another program");
    EXPECT_GE(changed.count(), 1) << "the view learns of it without asking";
    held.start();
    EXPECT_TRUE(held.problem().isEmpty()) << "while recording, the button asks for keys";
    // Ending the recording lifts the suspension and registers Alt+Space once more. It is refused
    // again, which brings the problem back.
    key(Qt::Key_Escape);
    EXPECT_EQ(held.problem(), "Taken by another program") << "cancelling keeps the shortcut, and its problem";

    held.start();
    // Ctrl+Alt+K is not among the held keys, so its registration succeeds and no problem remains.
    key(Qt::Key_K, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 40, Shortcut::option | Shortcut::control }));
    EXPECT_TRUE(held.problem().isEmpty()) << "a free shortcut works";
}

} // namespace
