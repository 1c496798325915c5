/*
 * Checks that a setting declared in C++ can be read and assigned by name from QML through
 * PreferenceBindings. The fixture creates a small QML object and hands it the bindings as its
 * settings property. A test writes by calling the object's functions, or directly on Preferences,
 * and then compares what Preferences, a new QSettings and the QML property report. Creation can
 * fail in the constructor, so a test first asserts that the object exists.
 */
#include "VantrelLauncher/Settings/PreferenceBindings.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "support/TempHome.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Declared here only: QML reaches them with nothing written for them anywhere else.
const Setting<bool> chime { QStringLiteral("testChime"), always(true) };
// Starts at 50, and the last argument keeps the level between 0 and 100.
const Setting<int> loudness { QStringLiteral("testLoudness"), always(50), {}, clampedTo(0, 100) };

// A control as a settings tab binds one: it shows the stored value and assigns what the user picks.
const char* const form = R"(
import QtQml
QtObject {
    required property var settings
    readonly property bool chime: settings.testChime
    readonly property int loudness: settings.testLoudness
    function pickChime(on) { settings.testChime = on }
    function pickLoudness(level) { settings.testLoudness = level }
}
)";

class PreferenceBindingsTest : public ::testing::Test {
protected:
    PreferenceBindingsTest()
    {
        QQmlComponent component(&engine);
        component.setData(form, QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The form marks settings as required, so it must be supplied at creation; a plain
        // create() would fail.
        control.reset(component.createWithInitialProperties({ { QStringLiteral("settings"), QVariant::fromValue(&bindings) } }));
    }

    // Parameters of a QML function without a type are QVariant to the meta-object system, so the
    // argument must be passed as one for the call to be found.
    void pick(const char* function, const QVariant& value)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(control.get(), function, Q_ARG(QVariant, value)));
    }

    // Members are destroyed in reverse order: the control goes before the engine that made it, and
    // the bindings before the preferences they were built from.
    TempHome home;
    Preferences preferences;
    PreferenceBindings bindings { preferences };
    QQmlEngine engine;
    std::unique_ptr<QObject> control;
};

TEST_F(PreferenceBindingsTest, ADeclaredSwitchIsStoredFromQmlAndFollowsThePreferences)
{
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->property("chime").toBool()) << "the default";
    QSignalSpy changed(&preferences, &Preferences::settingChanged);

    pick("pickChime", false);
    EXPECT_FALSE(preferences.value(chime));
    EXPECT_EQ(QSettings().value(QStringLiteral("testChime")), QVariant(false));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), QStringLiteral("testChime"));
    EXPECT_FALSE(control->property("chime").toBool());

    // Changed elsewhere in the program: the control follows.
    preferences.setValue(chime, true);
    EXPECT_TRUE(control->property("chime").toBool());
}

TEST_F(PreferenceBindingsTest, ALevelPickedInQmlIsBroughtIntoItsRangeOnBothSides)
{
    ASSERT_TRUE(control);
    // The rows run in order on one Preferences, so each starts from the level the row before it
    // left. 250 is stored as 100 and -4 as 0; "loud" expects 42 only because 42.0 was stored just
    // before.
    const struct {
        QVariant picked;
        int stored;
    } cases[] { { 70, 70 }, { 250, 100 }, { -4, 0 }, { 42.0, 42 }, { QStringLiteral("loud"), 42 } };
    for (const auto& c : cases) {
        // A text that is no number leaves the level as it was.
        SCOPED_TRACE(c.picked.toString().toStdString());
        pick("pickLoudness", c.picked);
        EXPECT_EQ(preferences.value(loudness), c.stored);
        EXPECT_EQ(control->property("loudness").toInt(), c.stored);
        EXPECT_EQ(QSettings().value(QStringLiteral("testLoudness")).toInt(), c.stored);
    }
}

} // namespace
