#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

class QObject;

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

// A key mapped for the moment to a character the keyboard map lacks is mapped this long before
// its first press and stays mapped this long after its last: the receiving program reads the
// changed map and looks the key up only when it gets to the press.
inline constexpr std::chrono::milliseconds borrowedKeyHold { 300 };

// Whether every character of `text` can be typed: on its key of the current keyboard map and
// layout (with Shift where the map puts it, Caps Lock counted), on a spare key otherwise, one
// spare key for each different character the map lacks. Line breaks are Return and tabs Tab;
// other control characters cannot be typed.
bool canType(const QString& text);
// Types `text` as key presses, at once, with no modifier of the user's held. Characters the map
// lacks go on spare keys mapped to them for the moment and emptied again, so the map ends as it
// began. All or nothing: false, with nothing typed,
// when canType is false. Otherwise `done` (optional) runs later on the GUI thread once every key
// is out and the map is back, unless `context` (when given) is gone; typings wait for one another.
// The text is never logged.
bool typeText(const QString& text, QObject* context = nullptr, std::function<void()> done = {});

// Modifiers the user holds right now (Shift, Ctrl, Alt, Super, AltGr; lock keys do not count).
std::uint16_t heldModifiers();

} // namespace SyntheticKeyboard
