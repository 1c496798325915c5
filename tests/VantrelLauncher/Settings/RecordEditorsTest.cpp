/*
 * Drives the snippet and quicklink editors without a window and checks that their edits arrive in
 * Preferences and in the JSON files. An editor works on its selected record: add() creates one and
 * selects it, the setters change it, and remove() deletes it and clears the selection. The tests
 * also cover a list changed behind the editor's back and a save that fails. Files are read again
 * from disk for each check, so a change held only in memory would not pass.
 */
#include "VantrelLauncher/Settings/QuicklinkSettingsModel.h"
#include "VantrelLauncher/Settings/SnippetSettingsModel.h"

#include "LauncherCore/Snippets/SnippetKeywordMatcher.h"

#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class RecordEditorsTest : public ::testing::Test {
protected:
    // Returns the records as they are on disk now. A file that can't be opened fails the test and
    // gives an empty array, so a missing file is not mistaken for an empty list.
    QJsonArray file(const QString& name) const
    {
        QFile f(home.launcherData() + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    TempHome home;
    Preferences preferences;
};

TEST_F(RecordEditorsTest, SnippetsAddEditAndRemove)
{
    // Start from an empty list, so that the row numbers and counts below hold.
    preferences.setSnippets({});
    SnippetSettingsModel editor(preferences);
    // The tester listens to the row list's signals and aborts the test as soon as they disagree
    // with its contents, so it checks each later add, edit and remove too.
    QAbstractItemModelTester tester(editor.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(editor.rows()->count(), 0);
    EXPECT_FALSE(editor.hasSelection());

    editor.add();
    // Two records are needed to show that the edits below reach the selected row 1 and leave the
    // other record in place.
    editor.add();
    ASSERT_EQ(preferences.snippets().size(), 2);
    EXPECT_EQ(editor.selectedRow(), 1) << "the second new snippet is selected";
    EXPECT_EQ(editor.name(), "New Snippet");
    EXPECT_EQ(preferences.snippets()[0].name, "New Snippet");

    // Typed field by field, kept exactly as typed, saved at once.
    int changes = 0;
    preferences.onSnippetsChanged = [&] { ++changes; };
    for (const QString& partial : { QStringLiteral(" ;S"), QStringLiteral(" ;Sig ") })
        editor.setKeyword(partial);
    editor.setText(QStringLiteral("Best,\nAda"));
    editor.setName(QString());
    // Two keywords, one text and one name: each setter call reports one change, with no final step
    // to confirm the edit.
    EXPECT_EQ(changes, 4);
    const QJsonArray saved = file(QStringLiteral("snippets.json"));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].toObject().value("keyword").toString(), " ;Sig ");
    EXPECT_EQ(saved[1].toObject().value("text").toString(), "Best,\nAda");
    // "Untitled" is only what the row displays. The record itself keeps the empty name, as the
    // next check shows.
    EXPECT_EQ(editor.rows()->rows()[1].title, "Untitled") << "the stored name stays empty";
    EXPECT_EQ(preferences.snippets()[1].name, "");
    EXPECT_TRUE(editor.rows()->rows()[1].hasDetail);

    // The expander's table takes the keyword from the edited list.
    SnippetKeywordMatcher matcher(preferences.snippets());
    // Overwritten after each character, so it holds only the answer to the last one. The keyword "
    // ;Sig " has a space at both ends and is complete only when the final space of "x ;Sig " is
    // typed.
    std::optional<Snippet> expanded;
    for (const QChar c : QStringLiteral("x ;Sig "))
        expanded = matcher.type(QString(c));
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded->text, "Best,\nAda");

    editor.setKeyword(QString());
    EXPECT_FALSE(editor.rows()->rows()[1].hasDetail) << "an empty keyword hides the second line";

    editor.remove();
    EXPECT_FALSE(editor.hasSelection());
    // The removed record was row 1; the first of the two new snippets remains.
    EXPECT_EQ(file(QStringLiteral("snippets.json")).size(), 1);
    EXPECT_EQ(editor.rows()->count(), 1);
}

TEST_F(RecordEditorsTest, EditsGoToTheSelectedRecordAndFollowOutsideChanges)
{
    // Each record gets its own id, which stays with it when its row number changes.
    preferences.setSnippets({ { QUuid::createUuid(), "a", "", "" }, { QUuid::createUuid(), "b", "", "" } });
    SnippetSettingsModel editor(preferences);
    QAbstractItemModelTester tester(editor.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    editor.select(1);
    editor.setText(QStringLiteral("for b"));
    EXPECT_EQ(preferences.snippets()[1].text, "for b");
    EXPECT_EQ(preferences.snippets()[0].text, "");

    // The list changes elsewhere (another row removed): the selection stays on its record.
    QList<Snippet> list = preferences.snippets();
    list.removeFirst();
    preferences.setSnippets(list);
    // Removing "a" moves "b" from row 1 to row 0. A selection kept as a bare row number would now
    // point past the end of the list.
    EXPECT_EQ(editor.selectedRow(), 0);
    EXPECT_EQ(editor.text(), "for b");

    // Without a selection an edit changes nothing.
    editor.clearSelection();
    editor.setName(QStringLiteral("lost"));
    // "b" is the only record left, so a name written to the wrong place would show here.
    EXPECT_EQ(preferences.snippets()[0].name, "b");
}

TEST_F(RecordEditorsTest, QuicklinksAddEditAndRemove)
{
    preferences.setQuicklinks({});
    QuicklinkSettingsModel editor(preferences);
    QAbstractItemModelTester tester(editor.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    editor.add();
    ASSERT_EQ(preferences.quicklinks().size(), 1);
    EXPECT_EQ(editor.name(), "New Quicklink");
    EXPECT_EQ(editor.alias(), "");
    // A new quicklink starts with the beginning of a web address, not with an empty template.
    EXPECT_EQ(editor.templateText(), "https://");
    EXPECT_TRUE(editor.rows()->rows()[0].hasDetail) << "the alias line shows even when empty";

    editor.setAlias(QStringLiteral("gh"));
    editor.setTemplateText(QStringLiteral("https://github.com/search?q={query}"));
    const QJsonObject saved = file(QStringLiteral("quicklinks.json"))[0].toObject();
    EXPECT_EQ(saved.value("alias").toString(), "gh");
    EXPECT_EQ(saved.value("template").toString(), "https://github.com/search?q={query}");

    // The launcher reads the list on the next query.
    const auto match = Quicklink::match(QStringLiteral("gh vantrel"), preferences.quicklinks());
    ASSERT_TRUE(match);
    EXPECT_EQ(match->quicklink.url(match->rest)->toString(), "https://github.com/search?q=vantrel");

    editor.remove();
    EXPECT_FALSE(editor.hasSelection());
    // The file is still there after the last record is removed, as file() expects to open it, but
    // it lists nothing.
    EXPECT_TRUE(file(QStringLiteral("quicklinks.json")).isEmpty());
}

TEST_F(RecordEditorsTest, AFailedSaveIsShownAndTheEditKept)
{
    preferences.setSnippets({});
    SnippetSettingsModel editor(preferences);
    editor.add();
    // The data folder becomes a file: nothing can be written there.
    const QString folder = home.launcherData();
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    editor.setName(QStringLiteral("kept"));
    // The save fails but the new name is already in Preferences, so the user's typing is not lost
    // and the problem is reported beside it.
    EXPECT_FALSE(editor.saveProblem().isEmpty());
    EXPECT_EQ(preferences.snippets()[0].name, "kept");
}

} // namespace
