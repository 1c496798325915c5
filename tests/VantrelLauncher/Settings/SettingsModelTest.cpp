/*
 * Checks the model behind the settings window: its table of tabs, the sidebar built from it, how
 * an initial tab id is resolved, and what happens when tabs change. The current tab id decides the
 * page, the header texts and which refresh timer may run. Timers also need setShown(true), so the
 * tests switch visibility and tab separately. Each model is built over the fixture's Preferences
 * with services the test can alter, such as the set of pages in the build.
 */
#include "VantrelLauncher/Settings/SettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"

#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Page = SettingsModel::Page;

class SettingsModelTest : public ::testing::Test {
protected:
    // Builds a model over the shared preferences and puts a consistency tester on its sidebar. The
    // fixture keeps one tester, so a second call replaces the first model's tester.
    std::unique_ptr<SettingsModel> make(std::optional<QString> initialTab, SettingsModel::Services services = {})
    {
        auto model = std::make_unique<SettingsModel>(preferences, std::move(services), std::move(initialTab));
        tester = std::make_unique<QAbstractItemModelTester>(model->sidebar(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        return model;
    }

    TempHome home;
    Preferences preferences;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(SettingsModelTest, TabTableHoldsTheEightTabsInSidebarOrder)
{
    // Each row is id, title, symbol, headline and subtitle. Comparing them as one list makes a
    // failure print the whole row.
    const QStringList expected[] {
        { "general", "General", "gearshape", "general", "shortcut, permissions and look" },
        { "ai", "AI", "sparkles", "ai on your own key", "providers, commands and agents" },
        { "dictation", "Dictation", "waveform", "dictation", "hold a key and talk" },
        { "clipboard", "Clipboard", "doc.on.clipboard", "clipboard history", "everything you copy, saved" },
        { "snippets", "Snippets", "text.quote", "snippets", "type less, everywhere" },
        { "quicklinks", "Quicklinks", "link", "quicklinks", "sites and searches in a word" },
        { "windows", "Windows", "macwindow", "windows", "snap them without dragging" },
        { "scripts", "Scripts", "terminal", "script commands", "your own shell scripts" },
    };
    // Must stop the test on a mismatch, because the loop uses the same index for both tables and
    // would read past the end of the shorter one.
    ASSERT_EQ(SettingsModel::tabs().size(), std::size(expected));
    for (qsizetype i = 0; i < SettingsModel::tabs().size(); ++i) {
        const SettingsModel::Tab& tab = SettingsModel::tabs()[i];
        EXPECT_EQ(QStringList({ tab.id, tab.title, tab.symbol, tab.headline, tab.subtitle }), expected[i]);
    }
}

TEST_F(SettingsModelTest, SidebarListsTheTabsThatHaveAForm)
{
    auto model = make(std::nullopt);
    QStringList ids;
    for (const LabelledRowList::Row& row : model->sidebar()->rows())
        ids << row.key;
    EXPECT_EQ(ids, QStringList({ "general", "ai", "dictation", "clipboard", "snippets", "quicklinks", "windows", "scripts" }));

    // Default services include all eight pages; taking one out of builtPages leaves seven rows,
    // though the static table still has eight.
    SettingsModel::Services without;
    without.builtPages.removeAll(Page::Dictation);
    auto partial = make(std::nullopt, without);
    EXPECT_EQ(partial->sidebar()->count(), 7);
}

TEST_F(SettingsModelTest, InitialTabResolves)
{
    // The requested id is kept in tab() even when no row has it. "nonsense" therefore stays the
    // tab while the page falls back to General, and the empty headline tells the two situations
    // apart.
    const struct {
        std::optional<QString> initial;
        QString tab;
        Page page;
        bool header;
        QString headline;
    } cases[] {
        { std::nullopt, "general", Page::General, true, "general" },
        { "scripts", "scripts", Page::Scripts, true, "script commands" },
        // An id no row has: no header, no highlighted row, the General form.
        { "nonsense", "nonsense", Page::General, false, "" },
        { "dictation", "dictation", Page::Dictation, true, "dictation" },
    };
    for (const auto& c : cases) {
        auto model = make(c.initial);
        EXPECT_EQ(model->tab(), c.tab) << c.tab.toStdString();
        EXPECT_EQ(model->page(), c.page) << c.tab.toStdString();
        EXPECT_EQ(model->hasHeader(), c.header) << c.tab.toStdString();
        EXPECT_EQ(model->headline(), c.headline) << c.tab.toStdString();
    }
    // A tab whose form is not in the build counts as unknown.
    SettingsModel::Services without;
    without.builtPages.removeAll(Page::Dictation);
    auto partial = make(QStringLiteral("dictation"), without);
    // "dictation" is still in the static table here, so the result depends on builtPages and not
    // on the id being known.
    EXPECT_EQ(partial->page(), Page::General);
    EXPECT_FALSE(partial->hasHeader());

    // From an unknown tab, choosing a row behaves normally.
    auto model = make(QStringLiteral("nonsense"));
    QSignalSpy changed(model.get(), &SettingsModel::tabChanged);
    model->select(QStringLiteral("snippets"));
    // A single change signal, even though the tab, page and header all change together.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->page(), Page::Snippets);
    EXPECT_EQ(model->subtitle(), "type less, everywhere");
}

TEST_F(SettingsModelTest, TicksRunOnlyWhileTheirTabShows)
{
    SettingsModel::Services services;
    // Counts how often the model asks for the permission; the timer test needs only the increase,
    // not the total.
    int reads = 0;
    services.general.accessibilityTrusted = [&reads] {
        ++reads;
        return true;
    };
    auto model = make(std::nullopt, services);
    EXPECT_FALSE(model->generalTimer().isActive()) << "the window is not shown yet";

    model->setShown(true);
    EXPECT_TRUE(model->generalTimer().isActive());
    EXPECT_EQ(model->generalTimer().interval(), 1000);
    EXPECT_FALSE(model->dictationTimer().isActive());
    // Taken after the window is shown, so a read made by showing it is not counted as a tick.
    const int before = reads;
    // The wait is a little longer than the 1000 ms interval, so at least one tick falls within it.
    QTest::qWait(1150);
    EXPECT_GT(reads, before) << "a tick re-reads the permission";

    model->select(QStringLiteral("dictation"));
    // Switching tabs stops the old tab's timer as well as starting the new one; otherwise both
    // would go on polling.
    EXPECT_FALSE(model->generalTimer().isActive());
    EXPECT_TRUE(model->dictationTimer().isActive());
    EXPECT_EQ(model->dictationTimer().interval(), 1500);

    model->select(QStringLiteral("general"));
    EXPECT_TRUE(model->generalTimer().isActive());
    EXPECT_FALSE(model->dictationTimer().isActive());

    model->setShown(false);
    // Hiding stops the timer although General is still the selected tab.
    EXPECT_FALSE(model->generalTimer().isActive());
    EXPECT_FALSE(model->dictationTimer().isActive());
}

TEST_F(SettingsModelTest, ShowingTheSnippetsTabAgainStartsWithoutSelection)
{
    auto model = make(QStringLiteral("snippets"));
    model->setShown(true);
    // add() also selects the new snippet, which gives the test a selection to keep or lose.
    model->snippets()->add();
    ASSERT_TRUE(model->snippets()->hasSelection());
    // Hiding and showing the window keeps the tab and its state.
    model->setShown(false);
    model->setShown(true);
    EXPECT_EQ(model->tab(), "snippets");
    EXPECT_TRUE(model->snippets()->hasSelection());
    // Leaving the tab and coming back starts afresh.
    model->select(QStringLiteral("general"));
    model->select(QStringLiteral("snippets"));
    // The selection is dropped by changing tabs, not by hiding, so the two steps above must stay
    // separate.
    EXPECT_FALSE(model->snippets()->hasSelection());
}

TEST_F(SettingsModelTest, AccentFollowsThePreference)
{
    auto model = make(std::nullopt);
    QSignalSpy changed(model.get(), &SettingsModel::accentChanged);
    // Whatever the accent is before the change; the test only needs it to differ from pink.
    const QColor blue = model->accent();
    preferences.setAccent(AccentChoice::pink);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(model->accent(), blue);
}

} // namespace
