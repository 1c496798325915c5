/*
 * Drives the whole settings window with clicks and key presses and checks the effect in
 * Preferences, on disk and in the controls. It covers each sidebar tab, the snippet editor, the
 * dictation switches and dictionary, and the shortcut recorder. Controls are looked up by object
 * name after their tab has been selected, since the lookup finds visible items only. Most tests
 * end by checking that the QML engine reported no warnings.
 */
#include "support/RenderDir.h"

#include "SettingsViewFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SettingsViewTest : public SettingsViewFixture {
protected:
    SettingsViewTest()
    {
        // No initial tab is given, so the window opens on General.
        open(std::make_unique<SettingsModel>(preferences, SettingsModel::Services {}, std::nullopt), QSize(780, 580));
    }
};

TEST_F(SettingsViewTest, EveryTabOfTheSidebarShowsItsForm)
{
    ASSERT_EQ(window->status(), QQuickView::Ready);
    // The probe is an item expected on that tab's form. Snippets and quicklinks share
    // "recordList", so for those two the check of tab() is what tells them apart.
    const struct {
        const char* id;
        const char* probe;
    } tabs[] {
        { "general", "launcherRecorder" }, { "ai", "addCommandButton" }, { "dictation", "dictationSwitch" }, { "clipboard", "historySwitch" }, { "snippets", "recordList" },
        { "quicklinks", "recordList" },    { "windows", "gapSlider" },       { "scripts", "reloadButton" },
    };
    for (const auto& tab : tabs) {
        // Sidebar rows are named "sidebarRow_" plus the tab id, so renaming either breaks this
        // lookup.
        click(item(QStringLiteral("sidebarRow_") + tab.id));
        EXPECT_EQ(model->tab(), tab.id);
        EXPECT_TRUE(item(QString::fromLatin1(tab.probe))) << tab.id;
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(SettingsViewTest, TypingInASnippetReachesTheFile)
{
    // With no snippets the tab shows its empty detail instead of the editor, which the next check
    // and the end of the test rely on.
    preferences.setSnippets({});
    model->select(QStringLiteral("snippets"));
    EXPECT_TRUE(item(QStringLiteral("emptyDetail")));
    click(item(QStringLiteral("addButton")));
    ASSERT_EQ(preferences.snippets().size(), 1);
    // The click gives the field the keyboard; without it the characters would go elsewhere.
    click(item(QStringLiteral("keywordField")));
    type(QStringLiteral(";sig"));
    click(item(QStringLiteral("textEditor")));
    type(QStringLiteral("Best"));
    EXPECT_EQ(preferences.snippets()[0].keyword, ";sig");
    EXPECT_EQ(preferences.snippets()[0].text, "Best");
    // Read without any save step or change of focus: typing alone must have written the file.
    QFile file(home.launcherData() + QStringLiteral("/snippets.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).array().at(0).toObject();
    EXPECT_EQ(saved.value("keyword").toString(), ";sig");
    EXPECT_EQ(saved.value("text").toString(), "Best");

    click(item(QStringLiteral("removeButton")));
    EXPECT_TRUE(preferences.snippets().isEmpty());
    EXPECT_TRUE(item(QStringLiteral("emptyDetail")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// A switch bound to a setting by name stores a click and follows a change made elsewhere.
TEST_F(SettingsViewTest, DictationSwitchesStoreClicksAndFollowThePreferences)
{
    model->select(QStringLiteral("dictation"));
    // Member pointers let one loop take both switches through the same steps. The key is the name
    // under which QSettings stores the value.
    const struct {
        const char* name;
        const char* key;
        bool (Preferences::*read)() const;
        void (Preferences::*write)(bool);
    } switches[] {
        { "dictationSwitch", "dictationEnabled", &Preferences::dictationEnabled, &Preferences::setDictationEnabled },
        { "soundsSwitch", "dictationSounds", &Preferences::dictationSounds, &Preferences::setDictationSounds },
    };
    for (const auto& s : switches) {
        QQuickItem* control = item(QString::fromLatin1(s.name));
        ASSERT_TRUE(control) << s.name;
        // Both settings are on at first, so the click below turns them off.
        EXPECT_TRUE((preferences.*s.read)()) << s.name;
        EXPECT_TRUE(control->property("checked").toBool()) << s.name;
        click(control);
        EXPECT_FALSE((preferences.*s.read)()) << s.name;
        EXPECT_FALSE(control->property("checked").toBool()) << s.name;
        (preferences.*s.write)(true);
        // The value was set in C++, not by a click. The switch turns on again only if the earlier
        // click left its binding to the setting intact.
        EXPECT_TRUE(control->property("checked").toBool()) << s.name;
        EXPECT_TRUE(QSettings().value(QString::fromLatin1(s.key)).toBool()) << s.name;
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(SettingsViewTest, TypingADictionaryWordSavesEachKeystroke)
{
    ASSERT_TRUE(preferences.setDictionary({}));
    // Tall enough for the whole form without scrolling.
    window->resize(780, 1200);
    // The root item takes the window's new height only once the resize has been processed. Clicks
    // sent before that could miss controls lower down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->rootObject()->height() == 1200; }));
    int reconfigured = 0;
    preferences.onDictationChanged = [&reconfigured] { ++reconfigured; };
    model->select(QStringLiteral("dictation"));
    click(item(QStringLiteral("addWordButton")));
    ASSERT_EQ(preferences.dictionary().size(), 1);
    click(item(QStringLiteral("writtenField")));
    type(QStringLiteral("Vantrel"));
    click(item(QStringLiteral("heardField")));
    type(QStringLiteral("van"));
    EXPECT_EQ(preferences.dictionary()[0].written, "Vantrel") << "the field keeps the keyboard while the list is saved";
    EXPECT_EQ(preferences.dictionary()[0].heard, "van");
    // One call for the added word, seven for the letters of "Vantrel" and three for "van", 11 in
    // all. Saving once per field would give fewer, and saving twice per key more.
    EXPECT_EQ(reconfigured, 1 + 7 + 3);
    keepRender(window->grabWindow(), QStringLiteral("dictation-tab"));
    QFile file(home.launcherData() + QStringLiteral("/dictionary.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).array().at(0).toObject().value("written").toString(), "Vantrel");

    // Without a provider the polish switch does not move.
    preferences.setDictationPolish(true);
    click(item(QStringLiteral("polishSwitch")));
    // The setting was turned on just before, so a click that worked would have left it off.
    EXPECT_TRUE(preferences.dictationPolish());

    click(item(QStringLiteral("removeWordButton")));
    EXPECT_TRUE(preferences.dictionary().isEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(SettingsViewTest, RecorderButtonRecordsAChordTypedInTheWindow)
{
    // The recorder belongs to the model, so its state can be read while the button in the window
    // is used.
    ShortcutRecorderModel* recorder = model->general()->launcherRecorder();
    click(item(QStringLiteral("launcherRecorder")));
    ASSERT_TRUE(recorder->recording());
    QTest::keyClick(window.get(), Qt::Key_K, Qt::AltModifier);
    EXPECT_FALSE(recorder->recording());
    // The chord is stored as soon as it is pressed, and recording ends by itself.
    EXPECT_EQ(preferences.launcherShortcut().linuxDisplay(), "Alt+K");

    // Leaving the tab while recording ends it.
    click(item(QStringLiteral("launcherRecorder")));
    ASSERT_TRUE(recorder->recording());
    model->select(QStringLiteral("windows"));
    // A recorder left running would still be waiting for a chord after its button had gone from
    // view.
    EXPECT_FALSE(recorder->recording());
}

} // namespace
