/*
 * Checks which key presses in the search field become a SearchKey and which give nullopt, which
 * leaves them to the text field. The table pairs a key and its modifiers with the expected result,
 * and one loop passes each pair to SearchKey::fromKeyPress. Return, the arrows, Tab and Escape
 * have keys of their own, while other keys need a modifier beyond Shift to become a shortcut.
 */
#include "VantrelLauncher/Views/SearchKey.h"

#include <gtest/gtest.h>

namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Meta = Qt::MetaModifier;
constexpr auto None = Qt::NoModifier;

// Key_C shows the rule for editing keys: alone with Ctrl it stays with the field, but with Ctrl
// and Shift, or with Alt, it is a shortcut. Pressing Ctrl itself arrives as Key_Control with Ctrl
// set and must not count as a chord.
TEST(SearchKeyTest, KeyPressesBecomeTheFieldsKeys)
{
    const struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<SearchKey> expected;
    } cases[] = {
        { Qt::Key_Return, None, SearchKey::enter(false) },
        { Qt::Key_Enter, Qt::KeypadModifier, SearchKey::enter(false) },
        // Command-Return and Control-Return alike.
        { Qt::Key_Return, Ctrl, SearchKey::enter(true) },
        { Qt::Key_Return, Alt, SearchKey::enter(true) },
        { Qt::Key_Enter, Ctrl | Qt::KeypadModifier, SearchKey::enter(true) },
        { Qt::Key_Up, None, SearchKey::up() },
        { Qt::Key_Down, None, SearchKey::down() },
        { Qt::Key_Tab, None, SearchKey::tab() },
        { Qt::Key_Escape, None, SearchKey::escape() },
        // Typing and plain editing keys stay with the field.
        { Qt::Key_A, None, std::nullopt },
        { Qt::Key_K, Shift, std::nullopt },
        { Qt::Key_Left, None, std::nullopt },
        { Qt::Key_Backspace, None, std::nullopt },
        { Qt::Key_Control, Ctrl, std::nullopt },
        // Select all, copy, paste, cut and undo are the text field's own.
        { Qt::Key_A, Ctrl, std::nullopt },
        { Qt::Key_C, Ctrl, std::nullopt },
        { Qt::Key_V, Ctrl, std::nullopt },
        { Qt::Key_X, Ctrl, std::nullopt },
        { Qt::Key_Z, Ctrl, std::nullopt },
        // ...but not with another modifier.
        { Qt::Key_Z, Ctrl | Shift, SearchKey::shortcut(QKeyCombination(Ctrl | Shift, Qt::Key_Z)) },
        { Qt::Key_C, Ctrl | Shift, SearchKey::shortcut(QKeyCombination(Ctrl | Shift, Qt::Key_C)) },
        { Qt::Key_C, Alt, SearchKey::shortcut(Alt | Qt::Key_C) },
        { Qt::Key_K, Ctrl, SearchKey::shortcut(Ctrl | Qt::Key_K) },
        { Qt::Key_S, Ctrl | Shift, SearchKey::shortcut(QKeyCombination(Ctrl | Shift, Qt::Key_S)) },
        { Qt::Key_Period, Ctrl, SearchKey::shortcut(Ctrl | Qt::Key_Period) },
        { Qt::Key_X, Alt | Meta | Ctrl | Shift, SearchKey::shortcut(QKeyCombination(Alt | Meta | Ctrl | Shift, Qt::Key_X)) },
        // A key without a character of its own is a chord of its own; keypad flags are dropped.
        { Qt::Key_F5, Ctrl, SearchKey::shortcut(Ctrl | Qt::Key_F5) },
        { Qt::Key_Plus, Ctrl | Qt::KeypadModifier, SearchKey::shortcut(Ctrl | Qt::Key_Plus) },
    };
    for (const Case& c : cases) {
        const std::optional<SearchKey> got = SearchKey::fromKeyPress(c.key, c.modifiers);
        // Checked apart from the value, so a key wrongly taken or wrongly left is reported even
        // though the comparison below is then skipped.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << std::hex << c.key << " " << int(c.modifiers);
        // Both must hold a value before they are dereferenced; rows that expect nullopt end here.
        if (got && c.expected) {
            // std::hex stays in force for the rest of the message, so the chord prints in hex as
            // well: Ctrl with K is 0x04000000 | 0x4b, shown as 400004b.
            EXPECT_TRUE(*got == *c.expected) << std::hex << c.key << " gave " << got->chord().toCombined();
        }
    }
}

} // namespace
