/*
 * Checks how key combinations turn into text and how stored shortcuts map to Qt combinations and
 * back. KeyLabel has two styles: the panel's, with a return glyph, and the global one, with
 * spelled-out key caps. Shortcut holds a key position and its own modifier mask, so the last test
 * runs both directions and confirms that both routes produce the same label.
 */
#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "LauncherCore/Preferences/KeyLabel.h"
#include "LauncherCore/Preferences/Shortcut.h"
#include "LauncherCore/Results/PanelKeys.h"

#include <gtest/gtest.h>

namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Meta = Qt::MetaModifier;

// PanelKeys names its modifiers differently from the labels: command shows as Ctrl and control as
// Alt. The modifiers come out as Ctrl, Alt, Shift whatever order they were combined in.
TEST(KeyLabelTest, PanelChordsReadTheLinuxWay)
{
    const std::pair<QKeyCombination, QString> cases[] = {
        { PanelKeys::command(Qt::Key_K), "Ctrl+K" },
        { PanelKeys::commandShift(Qt::Key_C), "Ctrl+Shift+C" },
        { PanelKeys::control(Qt::Key_X), "Alt+X" },
        { PanelKeys::commandReturn, "Ctrl+↩" },
        { PanelKeys::returnKey, "↩" },
        { QKeyCombination(Alt | Ctrl | Shift, Qt::Key_S), "Ctrl+Alt+Shift+S" },
        { PanelKeys::command(Qt::Key_Period), "Ctrl+." },
        // A shifted key off the table reads as its character; the keypad's Enter is Return too.
        { QKeyCombination(Ctrl | Shift, Qt::Key_Exclam), "Ctrl+Shift+!" },
        { QKeyCombination(Ctrl | Qt::KeypadModifier, Qt::Key_Enter), "Ctrl+↩" },
    };
    for (const auto& [keys, expected] : cases)
        EXPECT_EQ(KeyLabel::text(keys, KeyLabel::Place::panel), expected) << expected.toStdString();
}

// Here Super leads, then Ctrl, Alt and Shift, and Return is spelled Enter. The keypad flag is no
// cap of its own but turns 5 into "Num 5", and an unknown key adds no cap, leaving just the
// modifiers.
TEST(KeyLabelTest, GlobalShortcutsAreKeyCapsInLinuxOrder)
{
    const struct Case {
        QKeyCombination keys;
        QStringList caps;
    } cases[] = {
        { Alt | Qt::Key_Space, { "Alt", "Space" } },
        { QKeyCombination(Meta | Shift, Qt::Key_V), { "Super", "Shift", "V" } },
        { QKeyCombination(Ctrl | Alt, Qt::Key_N), { "Ctrl", "Alt", "N" } },
        { QKeyCombination(Shift | Alt | Ctrl | Meta, Qt::Key_Return), { "Super", "Ctrl", "Alt", "Shift", "Enter" } },
        { QKeyCombination(Ctrl | Alt, Qt::Key_Left), { "Ctrl", "Alt", "Left" } },
        { QKeyCombination(Qt::KeypadModifier, Qt::Key_5), { "Num 5" } },
        { QKeyCombination(Meta, Qt::Key_unknown), { "Super" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyLabel::caps(c.keys), c.caps) << c.caps.join('+').toStdString();
}

// The stored command bit pairs with Meta, option with Alt and control with Ctrl. Positions 87 and
// 23 are both the digit 5, told apart only by the keypad flag, so dropping that flag would merge
// them.
TEST(KeyLabelTest, StoredShortcutsAndTheirCombinationsNameTheSameKey)
{
    const struct Case {
        Shortcut shortcut;
        QKeyCombination keys;
    } cases[] = {
        { { 49, Shortcut::option }, Alt | Qt::Key_Space },
        { { 9, Shortcut::command | Shortcut::shift }, QKeyCombination(Meta | Shift, Qt::Key_V) },
        { { 123, Shortcut::control | Shortcut::option }, QKeyCombination(Ctrl | Alt, Qt::Key_Left) },
        { { 36, Shortcut::control | Shortcut::option }, QKeyCombination(Ctrl | Alt, Qt::Key_Return) },
        { { 87, 0 }, QKeyCombination(Qt::KeypadModifier, Qt::Key_5) },
        { { 23, 0 }, QKeyCombination(Qt::Key_5) },
        { { 116, Shortcut::control }, Ctrl | Qt::Key_PageUp },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shortcut.combination(), c.keys) << c.shortcut.linuxDisplay().toStdString();
        EXPECT_EQ(Shortcut::fromCombination(c.keys), c.shortcut) << c.shortcut.linuxDisplay().toStdString();
        // Without a place argument, text gives the global style, which must agree with the
        // shortcut's own label.
        EXPECT_EQ(c.shortcut.linuxDisplay(), KeyLabel::text(c.keys));
    }
    // Every position the table names turns into a combination and back, but the right-hand
    // modifiers, which Qt does not tell from the left ones.
    for (const KeyCodeTable::Key& key : KeyCodeTable::keys) {
        const Shortcut shortcut { key.code, Shortcut::command };
        const auto back = Shortcut::fromCombination(shortcut.combination());
        ASSERT_TRUE(back) << key.code;
        // A right-hand modifier must still map back to some shortcut, as asserted above, but its
        // position may differ from the one it started as.
        if (!key.name.starts_with("Right ")) {
            EXPECT_EQ(*back, shortcut) << key.code;
        }
    }
    // No key sits at position 52, yet the modifier survives in the combination.
    EXPECT_EQ((Shortcut { 52, Shortcut::command }).combination(), QKeyCombination(Meta, Qt::Key_unknown));
    // The reverse lookup needs a key from the table, so a shifted character such as "!" gives no
    // shortcut.
    EXPECT_FALSE(Shortcut::fromCombination(Ctrl | Qt::Key_Exclam));
}

} // namespace
