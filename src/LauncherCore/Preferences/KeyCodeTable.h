#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Stored shortcuts use the virtual key codes of an Apple keyboard. Each code names a physical
// key position; this table maps it to the X keysym of the key at that position on a US layout
// and to the name shown for it. The same table serves key names, grabbing (keysym → keycode)
// and recording (keysym → code), so a shortcut always means the same key.
namespace KeyCodeTable {

struct Key {
    std::uint16_t code;
    std::string_view keysym;  // X keysym name, as XStringToKeysym spells it
    std::string_view name;    // shown name on a US layout
};

inline constexpr std::array keys {
    Key { 0, "a", "A" },
    Key { 1, "s", "S" },
    Key { 2, "d", "D" },
    Key { 3, "f", "F" },
    Key { 4, "h", "H" },
    Key { 5, "g", "G" },
    Key { 6, "z", "Z" },
    Key { 7, "x", "X" },
    Key { 8, "c", "C" },
    Key { 9, "v", "V" },
    Key { 10, "less", "<" }, // the extra key of ISO keyboards
    Key { 11, "b", "B" },
    Key { 12, "q", "Q" },
    Key { 13, "w", "W" },
    Key { 14, "e", "E" },
    Key { 15, "r", "R" },
    Key { 16, "y", "Y" },
    Key { 17, "t", "T" },
    Key { 18, "1", "1" },
    Key { 19, "2", "2" },
    Key { 20, "3", "3" },
    Key { 21, "4", "4" },
    Key { 22, "6", "6" },
    Key { 23, "5", "5" },
    Key { 24, "equal", "=" },
    Key { 25, "9", "9" },
    Key { 26, "7", "7" },
    Key { 27, "minus", "-" },
    Key { 28, "8", "8" },
    Key { 29, "0", "0" },
    Key { 30, "bracketright", "]" },
    Key { 31, "o", "O" },
    Key { 32, "u", "U" },
    Key { 33, "bracketleft", "[" },
    Key { 34, "i", "I" },
    Key { 35, "p", "P" },
    Key { 36, "Return", "Enter" },
    Key { 37, "l", "L" },
    Key { 38, "j", "J" },
    Key { 39, "apostrophe", "'" },
    Key { 40, "k", "K" },
    Key { 41, "semicolon", ";" },
    Key { 42, "backslash", "\\" },
    Key { 43, "comma", "," },
    Key { 44, "slash", "/" },
    Key { 45, "n", "N" },
    Key { 46, "m", "M" },
    Key { 47, "period", "." },
    Key { 48, "Tab", "Tab" },
    Key { 49, "space", "Space" },
    Key { 50, "grave", "`" },
    Key { 51, "BackSpace", "Backspace" },
    Key { 53, "Escape", "Esc" },
    Key { 54, "Super_R", "Right Super" },
    Key { 55, "Super_L", "Super" },
    Key { 56, "Shift_L", "Shift" },
    Key { 57, "Caps_Lock", "Caps Lock" },
    Key { 58, "Alt_L", "Alt" },
    Key { 59, "Control_L", "Ctrl" },
    Key { 60, "Shift_R", "Right Shift" },
    Key { 61, "Alt_R", "Right Alt" },
    Key { 62, "Control_R", "Right Ctrl" },
    Key { 64, "F17", "F17" },
    Key { 65, "KP_Decimal", "Num ." },
    Key { 67, "KP_Multiply", "Num *" },
    Key { 69, "KP_Add", "Num +" },
    Key { 71, "Num_Lock", "Num Lock" }, // the keypad's Clear key sits where PC keyboards have Num Lock
    Key { 72, "XF86AudioRaiseVolume", "Volume Up" },
    Key { 73, "XF86AudioLowerVolume", "Volume Down" },
    Key { 74, "XF86AudioMute", "Mute" },
    Key { 75, "KP_Divide", "Num /" },
    Key { 76, "KP_Enter", "Num Enter" },
    Key { 78, "KP_Subtract", "Num -" },
    Key { 79, "F18", "F18" },
    Key { 80, "F19", "F19" },
    Key { 81, "KP_Equal", "Num =" },
    Key { 82, "KP_0", "Num 0" },
    Key { 83, "KP_1", "Num 1" },
    Key { 84, "KP_2", "Num 2" },
    Key { 85, "KP_3", "Num 3" },
    Key { 86, "KP_4", "Num 4" },
    Key { 87, "KP_5", "Num 5" },
    Key { 88, "KP_6", "Num 6" },
    Key { 89, "KP_7", "Num 7" },
    Key { 90, "F20", "F20" },
    Key { 91, "KP_8", "Num 8" },
    Key { 92, "KP_9", "Num 9" },
    Key { 96, "F5", "F5" },
    Key { 97, "F6", "F6" },
    Key { 98, "F7", "F7" },
    Key { 99, "F3", "F3" },
    Key { 100, "F8", "F8" },
    Key { 101, "F9", "F9" },
    Key { 103, "F11", "F11" },
    Key { 105, "F13", "F13" },
    Key { 106, "F16", "F16" },
    Key { 107, "F14", "F14" },
    Key { 109, "F10", "F10" },
    Key { 111, "F12", "F12" },
    Key { 113, "F15", "F15" },
    Key { 114, "Insert", "Insert" }, // Help on Apple keyboards, Insert on PC ones
    Key { 115, "Home", "Home" },
    Key { 116, "Prior", "Page Up" },
    Key { 117, "Delete", "Delete" },
    Key { 118, "F4", "F4" },
    Key { 119, "End", "End" },
    Key { 120, "F2", "F2" },
    Key { 121, "Next", "Page Down" },
    Key { 122, "F1", "F1" },
    Key { 123, "Left", "Left" },
    Key { 124, "Right", "Right" },
    Key { 125, "Down", "Down" },
    Key { 126, "Up", "Up" },
};

constexpr std::optional<Key> byCode(std::uint32_t code)
{
    for (const Key& key : keys)
        if (key.code == code)
            return key;
    return std::nullopt;
}

constexpr std::optional<Key> byKeysym(std::string_view keysym)
{
    for (const Key& key : keys)
        if (key.keysym == keysym)
            return key;
    return std::nullopt;
}

} // namespace KeyCodeTable
