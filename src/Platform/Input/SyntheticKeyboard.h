#pragma once

#include <cstdint>
#include <string_view>

// Key presses made through XTest, which the server treats like the user's own typing.
namespace SyntheticKeyboard {

// Modifiers of a synthetic press, as X core modifier bits.
enum Modifier : std::uint16_t {
    shift = 1 << 0,
    control = 1 << 2,
    alt = 1 << 3,   // Mod1
    super = 1 << 6, // Mod4
};

bool isAvailable();
// Presses and releases the key of a keysym name ("v", "BackSpace") `count` times, with the
// given modifiers pressed around each press. False when the key is not on the layout.
bool tap(std::string_view keysymName, std::uint16_t modifiers, int count = 1);
// Modifiers the user holds right now (Shift, Ctrl, Alt, Super, AltGr; lock keys do not count).
std::uint16_t heldModifiers();

} // namespace SyntheticKeyboard
