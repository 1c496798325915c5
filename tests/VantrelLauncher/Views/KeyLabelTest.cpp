/*
 * Checks how Mac key glyphs are turned into Linux key names. The same glyph reads differently in
 * the two tests: inside the panel ⌘ is Ctrl and ⌃ is Alt, while in a global shortcut ⌘ is Super
 * and ⌃ is Ctrl.
 */
#include "VantrelLauncher/Views/KeyLabel.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyLabelTest, PanelChordsReadTheLinuxWay)
{
    // The order of the names is fixed and not taken from the glyphs: ⌃⌘⇧S starts with the glyph
    // for Alt but gives Ctrl+Alt+Shift+S.
    const std::pair<QString, QString> cases[] = {
        { "⌘K", "Ctrl+K" },   { "⌘⇧C", "Ctrl+Shift+C" }, { "⌃X", "Alt+X" },
        { "⌘↩", "Ctrl+↩" },   { "↩", "↩" },              { "⌃⌘⇧S", "Ctrl+Alt+Shift+S" },
        { "", "" },
    };
    for (const auto& [glyphs, expected] : cases)
        EXPECT_EQ(KeyLabel::panelChord(glyphs), expected) << glyphs.toStdString();
}

TEST(KeyLabelTest, AccessoriesAreKeyCapsOnlyWhenTheyAreShortcuts)
{
    const struct Case {
        QString accessory;
        bool isShortcut;
        QStringList caps;
    } cases[] = {
        // Global shortcuts: Command is Super, Option is Alt, Control is Ctrl.
        { "⌥Space", true, { "Alt", "Space" } },
        { "⌘⇧V", true, { "Super", "Shift", "V" } },
        { "⌃⌥N", true, { "Ctrl", "Alt", "N" } },
        { "Super+Shift+V", true, { "Super", "Shift", "V" } },
        { "Alt+Space", true, { "Alt", "Space" } },
        // Text accessories.
        { "↩", false, { "↩" } },
        { "⇥", false, { "⇥" } },
        { "12", false, { "12" } },
        { "Running", false, { "Running" } },
        { "C++", false, { "C++" } },
        { "1.5 GB", false, { "1.5 GB" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyLabel::isShortcutAccessory(c.accessory), c.isShortcut) << c.accessory.toStdString();
        // Text that is no shortcut comes back whole as one cap, so C++ is not split at its plus
        // signs.
        EXPECT_EQ(KeyLabel::globalCaps(c.accessory), c.caps) << c.accessory.toStdString();
    }
}

} // namespace
