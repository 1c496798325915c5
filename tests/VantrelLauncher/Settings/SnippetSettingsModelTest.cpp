#include "VantrelLauncher/Settings/SnippetSettingsModel.h"

#include "LauncherCore/Snippets/SnippetKeywordMatcher.h"

#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SnippetSettingsModelTest : public ::testing::Test {
protected:
    // The snippet that typing `keyword` in any application expands, with the stored list.
    std::optional<QString> expandedBy(const QString& keyword) const
    {
        SnippetKeywordMatcher matcher(preferences.snippets());
        std::optional<Snippet> expanded;
        for (const QString& character : SnippetKeywordMatcher::characters(keyword))
            expanded = matcher.type(character);
        return expanded ? std::optional(expanded->name) : std::nullopt;
    }

    QString storedKeyword(int row) const { return preferences.snippets().value(row).keyword; }

    TempHome home;
    Preferences preferences;
    const Snippet signature { QUuid::createUuid(), "Email signature", ";sig", "Best,\nAda" };
    const Snippet address { QUuid::createUuid(), "Address", "", "1 Main Street" };
    const Snippet untitled { QUuid::createUuid(), "", ";cafe\u0301", "" }; // "é" as e + combining accent
};

TEST_F(SnippetSettingsModelTest, AKeywordAnotherSnippetHasIsNamedAndNotSaved)
{
    const Snippet mine { QUuid::createUuid(), "Mine", ";me", "me" };
    preferences.setSnippets({ signature, address, untitled, mine });
    SnippetSettingsModel editor(preferences);
    QAbstractItemModelTester tester(editor.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy problems(&editor, &SnippetSettingsModel::keywordProblemChanged);

    struct Case {
        int row;
        QString typed;
        QString problem; // empty: saved as typed
        QString stored;
    };
    const QString taken = "“Email signature” already has the keyword “;sig”. Choose another one to save it.";
    const QList<Case> cases {
        // Typed keystroke by keystroke: each text that nobody has is saved as it comes...
        { 1, ";s", "", ";s" },
        { 1, ";si", "", ";si" },
        // ... until it is another snippet's keyword: the snippet is back to the keyword it had when
        // it was chosen (none), so the part typed on the way does not stand in the other's way.
        { 1, ";sig", taken, "" },
        // Canonically equal text is the same keyword to expansion.
        { 1, ";caf\u00e9", "“Untitled” already has the keyword “;caf\u00e9”. Choose another one to save it.", "" },
        // Case and spaces count: these are other keywords.
        { 1, ";SIG", "", ";SIG" },
        { 1, " ;sig", "", " ;sig" },
        { 1, ";sig2", "", ";sig2" },
        // A snippet that had a keyword keeps it.
        { 3, ";si", "", ";si" },
        { 3, ";sig", taken, ";me" },
    };
    for (const Case& c : cases) {
        editor.select(c.row);
        editor.setKeyword(c.typed);
        EXPECT_EQ(editor.keyword(), c.typed) << "the field keeps what was typed";
        EXPECT_EQ(editor.keywordProblem(), c.problem) << c.typed.toStdString();
        EXPECT_EQ(storedKeyword(c.row), c.stored) << c.typed.toStdString();
        EXPECT_EQ(storedKeyword(0), ";sig");
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(expandedBy(";sig"), "Email signature") << "typing it expands the snippet the user was told has it";
        }
    }
    EXPECT_GE(problems.size(), 3);

    // Several snippets without a keyword are fine: none of them expands.
    editor.select(1);
    editor.setKeyword("");
    EXPECT_EQ(storedKeyword(1), "");
    EXPECT_TRUE(editor.keywordProblem().isEmpty());
}

TEST_F(SnippetSettingsModelTest, AHeldBackKeywordIsDroppedWhenAnotherSnippetIsChosen)
{
    preferences.setSnippets({ signature, address });
    SnippetSettingsModel editor(preferences);
    editor.select(1);
    editor.setKeyword(";sig");
    ASSERT_FALSE(editor.keywordProblem().isEmpty());

    editor.select(0);
    EXPECT_TRUE(editor.keywordProblem().isEmpty());
    EXPECT_EQ(editor.keyword(), ";sig");
    editor.select(1);
    EXPECT_TRUE(editor.keywordProblem().isEmpty());
    EXPECT_EQ(editor.keyword(), "") << "the stored keyword, not the one held back";

    // The snippet's own keyword typed again is no conflict.
    editor.select(0);
    editor.setKeyword(";sig");
    EXPECT_TRUE(editor.keywordProblem().isEmpty());
    EXPECT_EQ(storedKeyword(0), ";sig");
}

} // namespace
