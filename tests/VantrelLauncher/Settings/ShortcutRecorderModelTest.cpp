#include "VantrelLauncher/Settings/ShortcutRecorderModel.h"

#include "LauncherCore/Preferences/Preferences.h"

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
        recorder = std::make_unique<ShortcutRecorderModel>(preferences, &Preferences::launcherShortcut,
                                                           &Preferences::setLauncherShortcut, hooks);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&window, key, modifiers); }

    TempHome home;
    Preferences preferences;
    ShortcutRecorderModel::Hooks hooks;
    QStringList grabs;
    int beeps = 0;
    std::unique_ptr<ShortcutRecorderModel> recorder;
    QWindow window;
};

TEST_F(ShortcutRecorderModelTest, ShowsTheShortcutTheLinuxWay)
{
    EXPECT_EQ(recorder->label(), "Alt+Space");
    recorder->toggle();
    EXPECT_EQ(recorder->label(), "Press keys…");
    recorder->toggle();
    EXPECT_EQ(recorder->label(), "Alt+Space");
}

TEST_F(ShortcutRecorderModelTest, KeysWhileRecording)
{
    const Shortcut before = preferences.launcherShortcut();
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stillRecording;
        int beeps;
    } refusals[] {
        { "a bare letter", Qt::Key_L, Qt::NoModifier, true, 1 },
        { "Shift alone takes a capital letter", Qt::Key_L, Qt::ShiftModifier, true, 1 },
        { "a key the table does not know", Qt::Key_MediaPlay, Qt::AltModifier, true, 1 },
        { "a modifier on its own waits for the chord", Qt::Key_Alt, Qt::AltModifier, true, 0 },
        { "Escape ends recording", Qt::Key_Escape, Qt::NoModifier, false, 0 },
    };
    for (const auto& c : refusals) {
        beeps = 0;
        recorder->start();
        key(c.key, c.modifiers);
        EXPECT_EQ(recorder->recording(), c.stillRecording) << c.what;
        EXPECT_EQ(beeps, c.beeps) << c.what;
        EXPECT_EQ(preferences.launcherShortcut(), before) << c.what;
        recorder->stop();
    }
}

TEST_F(ShortcutRecorderModelTest, ChordRecordsWithGrabsReleasedMeanwhile)
{
    int registrations = 0;
    preferences.onShortcutsChanged = [&] { ++registrations; };
    recorder->start();
    EXPECT_EQ(grabs, QStringList { "released" });
    key(Qt::Key_L, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 37, Shortcut::option | Shortcut::shift }));
    EXPECT_EQ(recorder->label(), "Alt+Shift+L");
    EXPECT_EQ(grabs, QStringList({ "released", "restored" }));
    EXPECT_EQ(registrations, 1) << "the new shortcut is registered at once";

    // Super counts as command, Ctrl as control.
    recorder->start();
    key(Qt::Key_Space, Qt::MetaModifier | Qt::ControlModifier);
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 49, Shortcut::command | Shortcut::control }));
}

TEST_F(ShortcutRecorderModelTest, RecordingTakesTheKeysFromTheWindow)
{
    struct Counter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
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

} // namespace
