/*
 * Checks the model behind the window settings: how the stored gap is shown and changed, which
 * layouts are listed with their keys, and which rows are marked as taken. Each case creates a
 * TempHome before its Preferences, so values come from fresh settings. Stored values are written
 * and read through QSettings directly, which tells what is on disk from what the model shows.
 */
#include "VantrelLauncher/Settings/WindowSettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Windows/WindowLayout.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "VantrelLauncher/Commands/CommandCatalogue.h"

#include "support/HeldKeysGrabber.h"
#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

TEST(WindowSettingsModelTest, StoredGapIsShownAndKeptUntilTheSliderMoves)
{
    // The label and the slider treat odd values differently. The label drops the fraction but
    // keeps the range, so 5.9 reads “5 px” and 100 reads “100 px”; the slider keeps 5.9 but is
    // held between 0 and 24. Text that is no usable number counts as 0 in both.
    const struct {
        QVariant stored;
        QString label;
        double slider;
    } cases[] {
        { QVariant(), "0 px", 0 },
        { 5, "5 px", 5 },
        { 5.9, "5 px", 5.9 },
        { -3, "-3 px", 0 },
        { 100, "100 px", 24 },
        { 1e300, "> 999999999 px", 24 },
        { QStringLiteral("nan"), "0 px", 0 },
        { QStringLiteral("wide"), "0 px", 0 },
    };
    for (const auto& c : cases) {
        // A new home for each row, or the 8 saved at the end of one row would be found by the
        // next.
        TempHome home;
        // An invalid QVariant stands for a setting that was never stored, so the key is left out.
        if (c.stored.isValid())
            QSettings().setValue(QStringLiteral("windowGap"), c.stored);
        Preferences preferences;
        WindowSettingsModel model(preferences);
        const std::string what = c.stored.toString().toStdString();
        EXPECT_EQ(model.gapLabel(), c.label) << what;
        EXPECT_DOUBLE_EQ(model.sliderValue(), c.slider) << what;
        EXPECT_EQ(QSettings().value(QStringLiteral("windowGap")), c.stored) << what << ": not rewritten by showing it";

        // Rounded to the nearest even number: 7.2 / 2 = 3.6, which rounds to 4 and gives 8.
        model.moveSlider(7.2);
        EXPECT_DOUBLE_EQ(preferences.windowGap(), 8) << "the slider only reaches even values";
        EXPECT_DOUBLE_EQ(QSettings().value(QStringLiteral("windowGap")).toDouble(), 8);
    }
}

TEST(WindowSettingsModelTest, ListsTheLayoutsWithHotKeysTheLinuxWay)
{
    TempHome home;
    Preferences preferences;
    WindowSettingsModel model(preferences);
    // The tester watches the model's signals and data, and in Fatal mode it aborts the run at the
    // first breach of the item model rules.
    QAbstractItemModelTester tester(model.shortcuts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList titles;
    // The expected titles are derived from the layouts themselves, so a layout added with a hint
    // must also appear among the rows.
    for (const WindowLayout& layout : WindowLayout::allCases()) {
        if (layout.defaultShortcutHint())
            titles << layout.title();
    }
    QStringList shown;
    for (const LabelledRowList::Row& row : model.shortcuts()->rows())
        shown << row.title;
    EXPECT_EQ(shown, titles) << "every layout with a hint has a hot key, in layout order";
    EXPECT_EQ(model.shortcuts()->rows().first().detail, "Ctrl+Alt+Left");
    // Index 9 is the tenth row; this ties the display name “Enter” to a fixed place in the layout
    // order.
    EXPECT_EQ(model.shortcuts()->rows().at(9).detail, "Ctrl+Alt+Enter");
    EXPECT_EQ(model.shortcuts()->rows().last().detail, "Ctrl+Alt+C");
    EXPECT_EQ(model.toggleLabel(), "Window shortcuts (Ctrl+Alt + key)");

    int registrations = 0;
    preferences.onShortcutsChanged = [&] { ++registrations; };
    // As the switch writes it from QML.
    ASSERT_TRUE(model.settings()->setProperty("windowShortcutsEnabled", false));
    EXPECT_FALSE(preferences.windowShortcutsEnabled());
    EXPECT_EQ(registrations, 1);
}

TEST(WindowSettingsModelTest, RowOfAKeyAnotherProgramHoldsIsMarkedUntilItIsHad)
{
    TempHome home;
    Preferences preferences;
    const Shortcut left { 123, Shortcut::control | Shortcut::option };
    // Only Ctrl+Alt+Left is refused by this grabber. The center is declared before the model that
    // points to it, so it is destroyed after it.
    HotKeyCenter center(std::make_unique<HeldKeysGrabber>(QList<Shortcut> { left }));
    WindowSettingsModel model(preferences, &center);
    QAbstractItemModelTester tester(model.shortcuts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Reads the rows anew at each call, so the same check works before, during and after
    // registration.
    auto marked = [&] {
        QStringList rows;
        for (const LabelledRowList::Row& row : model.shortcuts()->rows())
            if (row.marked)
                rows << row.title;
        return rows;
    };
    EXPECT_TRUE(marked().isEmpty()) << "nothing is known before the keys are registered";
    for (const CommandCatalogue::WindowShortcut& row : CommandCatalogue::windowShortcuts())
        (void)center.registerShortcut(row.shortcut(), [] { });
    EXPECT_EQ(marked(), QStringList { "Left Half" });
    EXPECT_TRUE(model.someTaken());
    // Letting the keys go must also forget the earlier refusal, or the row would stay marked for a
    // key that nobody is asking for.
    center.unregisterAll();
    EXPECT_TRUE(marked().isEmpty()) << "keys switched off are not held against the row";
    EXPECT_FALSE(model.someTaken());
}

} // namespace
