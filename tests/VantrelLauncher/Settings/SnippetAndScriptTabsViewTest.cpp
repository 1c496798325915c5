/*
 * Opens the settings view on a model with one stored snippet and works the Snippets and Scripts
 * tabs by clicking and typing. Each test provokes one problem, waits for its message to become
 * visible and compares the exact wording. A picture of that state is kept, and the collected
 * warnings must be empty at the end.
 */
#include "support/RenderDir.h"

#include "SettingsViewFixture.h"

#include "VantrelLauncher/Settings/ScriptSettingsModel.h"
#include "VantrelLauncher/Settings/SnippetSettingsModel.h"

#include <gtest/gtest.h>

// The Snippets and Scripts tabs as a user meets them, telling what is wrong where it happens.
namespace {

class SnippetAndScriptTabsViewTest : public SettingsViewFixture {
protected:
    SnippetAndScriptTabsViewTest()
    {
        // Stored before the view opens, so that the keyword “;sig” is already taken when the test
        // adds a second snippet.
        preferences.setSnippets({ { QUuid::createUuid(), "Email signature", ";sig", "Best,\nAda" } });
        open(std::make_unique<SettingsModel>(preferences, SettingsModel::Services {}, std::nullopt), QSize(780, 580));
    }

    // A missing item, a hidden one and an empty text all give an empty string. Waiting for a
    // non-empty result therefore means waiting until the user can read the message.
    QString shownText(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() ? found->property("text").toString() : QString();
    }
};

TEST_F(SnippetAndScriptTabsViewTest, TheSnippetEditorNamesTheSnippetThatHasTheKeyword)
{
    model->select(QStringLiteral("snippets"));
    // The new snippet becomes the second in the list and the one whose fields are shown.
    click(item(QStringLiteral("addButton")));
    ASSERT_EQ(preferences.snippets().size(), 2);
    click(item(QStringLiteral("keywordField")));
    type(QStringLiteral(";sig"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownText(QStringLiteral("keywordProblem")).isEmpty(); }, 3000));
    EXPECT_EQ(shownText(QStringLiteral("keywordProblem")),
        "“Email signature” already has the keyword “;sig”. Choose another one to save it.");
    // The field and the store differ on purpose here: the typed text stays for correction while
    // the stored keyword is empty.
    EXPECT_EQ(item(QStringLiteral("keywordField"))->property("text").toString(), ";sig");
    EXPECT_EQ(preferences.snippets()[1].keyword, "") << "the new snippet is back to no keyword";
    keepRender(window->grabWindow(), QStringLiteral("snippets-tab-keyword-taken"));

    // Appended to the text still in the field, this makes “;sig2”, which no other snippet has, so
    // it is saved and the message goes.
    type(QStringLiteral("2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(QStringLiteral("keywordProblem")).isEmpty(); }, 3000));
    EXPECT_EQ(preferences.snippets()[1].keyword, ";sig2");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(SnippetAndScriptTabsViewTest, TheScriptsTabSaysItsFolderIsMissing)
{
    // Nothing creates this folder in the temporary home, so pressing Reload finds it missing.
    preferences.setScriptsFolder(home.path() + QStringLiteral("/gone"));
    model->select(QStringLiteral("scripts"));
    click(item(QStringLiteral("reloadButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownText(QStringLiteral("folderProblem")).isEmpty(); }, 3000));
    EXPECT_EQ(shownText(QStringLiteral("folderProblem")), "Folder not found. Choose another one, or create it and press Reload.");
    keepRender(window->grabWindow(), QStringLiteral("scripts-tab-missing-folder"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
