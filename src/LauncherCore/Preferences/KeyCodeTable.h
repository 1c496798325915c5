#pragma once

#include <QtCore/qnamespace.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Stored shortcuts use the virtual key codes of an Apple keyboard. Each code names a physical
// key position; this table maps it to the X keysym of the key at that position on a US layout
// and to the name shown for it, and to the Qt key the program holds it as inside. The same table
// serves key names, grabbing (keysym → keycode), recording (keysym → code) and the program's key
// combinations, so a shortcut always means the same key.
namespace KeyCodeTable {

struct Key {
    std::uint16_t code;
    std::string_view keysym;  // X keysym name, as XStringToKeysym spells it
    std::string_view name;    // shown name on a US layout
    Qt::Key qtKey;            // the key as Qt reports it; left and right modifiers share one
    bool keypad;              // Qt reports the key with the keypad modifier
};

inline constexpr std::array keys {
    Key { 0, "a", "A", Qt::Key_A, false },
    Key { 1, "s", "S", Qt::Key_S, false },
    Key { 2, "d", "D", Qt::Key_D, false },
    Key { 3, "f", "F", Qt::Key_F, false },
    Key { 4, "h", "H", Qt::Key_H, false },
    Key { 5, "g", "G", Qt::Key_G, false },
    Key { 6, "z", "Z", Qt::Key_Z, false },
    Key { 7, "x", "X", Qt::Key_X, false },
    Key { 8, "c", "C", Qt::Key_C, false },
    Key { 9, "v", "V", Qt::Key_V, false },
    Key { 10, "less", "<", Qt::Key_Less, false }, // the extra key of ISO keyboards
    Key { 11, "b", "B", Qt::Key_B, false },
    Key { 12, "q", "Q", Qt::Key_Q, false },
    Key { 13, "w", "W", Qt::Key_W, false },
    Key { 14, "e", "E", Qt::Key_E, false },
    Key { 15, "r", "R", Qt::Key_R, false },
    Key { 16, "y", "Y", Qt::Key_Y, false },
    Key { 17, "t", "T", Qt::Key_T, false },
    Key { 18, "1", "1", Qt::Key_1, false },
    Key { 19, "2", "2", Qt::Key_2, false },
    Key { 20, "3", "3", Qt::Key_3, false },
    Key { 21, "4", "4", Qt::Key_4, false },
    Key { 22, "6", "6", Qt::Key_6, false },
    Key { 23, "5", "5", Qt::Key_5, false },
    Key { 24, "equal", "=", Qt::Key_Equal, false },
    Key { 25, "9", "9", Qt::Key_9, false },
    Key { 26, "7", "7", Qt::Key_7, false },
    Key { 27, "minus", "-", Qt::Key_Minus, false },
    Key { 28, "8", "8", Qt::Key_8, false },
    Key { 29, "0", "0", Qt::Key_0, false },
    Key { 30, "bracketright", "]", Qt::Key_BracketRight, false },
    Key { 31, "o", "O", Qt::Key_O, false },
    Key { 32, "u", "U", Qt::Key_U, false },
    Key { 33, "bracketleft", "[", Qt::Key_BracketLeft, false },
    Key { 34, "i", "I", Qt::Key_I, false },
    Key { 35, "p", "P", Qt::Key_P, false },
    Key { 36, "Return", "Enter", Qt::Key_Return, false },
    Key { 37, "l", "L", Qt::Key_L, false },
    Key { 38, "j", "J", Qt::Key_J, false },
    Key { 39, "apostrophe", "'", Qt::Key_Apostrophe, false },
    Key { 40, "k", "K", Qt::Key_K, false },
    Key { 41, "semicolon", ";", Qt::Key_Semicolon, false },
    Key { 42, "backslash", "\\", Qt::Key_Backslash, false },
    Key { 43, "comma", ",", Qt::Key_Comma, false },
    Key { 44, "slash", "/", Qt::Key_Slash, false },
    Key { 45, "n", "N", Qt::Key_N, false },
    Key { 46, "m", "M", Qt::Key_M, false },
    Key { 47, "period", ".", Qt::Key_Period, false },
    Key { 48, "Tab", "Tab", Qt::Key_Tab, false },
    Key { 49, "space", "Space", Qt::Key_Space, false },
    Key { 50, "grave", "`", Qt::Key_QuoteLeft, false },
    Key { 51, "BackSpace", "Backspace", Qt::Key_Backspace, false },
    Key { 53, "Escape", "Esc", Qt::Key_Escape, false },
    Key { 54, "Super_R", "Right Super", Qt::Key_Super_R, false },
    Key { 55, "Super_L", "Super", Qt::Key_Super_L, false },
    Key { 56, "Shift_L", "Shift", Qt::Key_Shift, false },
    Key { 57, "Caps_Lock", "Caps Lock", Qt::Key_CapsLock, false },
    Key { 58, "Alt_L", "Alt", Qt::Key_Alt, false },
    Key { 59, "Control_L", "Ctrl", Qt::Key_Control, false },
    Key { 60, "Shift_R", "Right Shift", Qt::Key_Shift, false },
    Key { 61, "Alt_R", "Right Alt", Qt::Key_Alt, false },
    Key { 62, "Control_R", "Right Ctrl", Qt::Key_Control, false },
    Key { 64, "F17", "F17", Qt::Key_F17, false },
    Key { 65, "KP_Decimal", "Num .", Qt::Key_Period, true },
    Key { 67, "KP_Multiply", "Num *", Qt::Key_Asterisk, true },
    Key { 69, "KP_Add", "Num +", Qt::Key_Plus, true },
    Key { 71, "Num_Lock", "Num Lock", Qt::Key_NumLock, false }, // the keypad's Clear key sits where PC keyboards have Num Lock
    Key { 72, "XF86AudioRaiseVolume", "Volume Up", Qt::Key_VolumeUp, false },
    Key { 73, "XF86AudioLowerVolume", "Volume Down", Qt::Key_VolumeDown, false },
    Key { 74, "XF86AudioMute", "Mute", Qt::Key_VolumeMute, false },
    Key { 75, "KP_Divide", "Num /", Qt::Key_Slash, true },
    Key { 76, "KP_Enter", "Num Enter", Qt::Key_Enter, true },
    Key { 78, "KP_Subtract", "Num -", Qt::Key_Minus, true },
    Key { 79, "F18", "F18", Qt::Key_F18, false },
    Key { 80, "F19", "F19", Qt::Key_F19, false },
    Key { 81, "KP_Equal", "Num =", Qt::Key_Equal, true },
    Key { 82, "KP_0", "Num 0", Qt::Key_0, true },
    Key { 83, "KP_1", "Num 1", Qt::Key_1, true },
    Key { 84, "KP_2", "Num 2", Qt::Key_2, true },
    Key { 85, "KP_3", "Num 3", Qt::Key_3, true },
    Key { 86, "KP_4", "Num 4", Qt::Key_4, true },
    Key { 87, "KP_5", "Num 5", Qt::Key_5, true },
    Key { 88, "KP_6", "Num 6", Qt::Key_6, true },
    Key { 89, "KP_7", "Num 7", Qt::Key_7, true },
    Key { 90, "F20", "F20", Qt::Key_F20, false },
    Key { 91, "KP_8", "Num 8", Qt::Key_8, true },
    Key { 92, "KP_9", "Num 9", Qt::Key_9, true },
    Key { 96, "F5", "F5", Qt::Key_F5, false },
    Key { 97, "F6", "F6", Qt::Key_F6, false },
    Key { 98, "F7", "F7", Qt::Key_F7, false },
    Key { 99, "F3", "F3", Qt::Key_F3, false },
    Key { 100, "F8", "F8", Qt::Key_F8, false },
    Key { 101, "F9", "F9", Qt::Key_F9, false },
    Key { 103, "F11", "F11", Qt::Key_F11, false },
    Key { 105, "F13", "F13", Qt::Key_F13, false },
    Key { 106, "F16", "F16", Qt::Key_F16, false },
    Key { 107, "F14", "F14", Qt::Key_F14, false },
    Key { 109, "F10", "F10", Qt::Key_F10, false },
    Key { 111, "F12", "F12", Qt::Key_F12, false },
    Key { 113, "F15", "F15", Qt::Key_F15, false },
    Key { 114, "Insert", "Insert", Qt::Key_Insert, false }, // Help on Apple keyboards, Insert on PC ones
    Key { 115, "Home", "Home", Qt::Key_Home, false },
    Key { 116, "Prior", "Page Up", Qt::Key_PageUp, false },
    Key { 117, "Delete", "Delete", Qt::Key_Delete, false },
    Key { 118, "F4", "F4", Qt::Key_F4, false },
    Key { 119, "End", "End", Qt::Key_End, false },
    Key { 120, "F2", "F2", Qt::Key_F2, false },
    Key { 121, "Next", "Page Down", Qt::Key_PageDown, false },
    Key { 122, "F1", "F1", Qt::Key_F1, false },
    Key { 123, "Left", "Left", Qt::Key_Left, false },
    Key { 124, "Right", "Right", Qt::Key_Right, false },
    Key { 125, "Down", "Down", Qt::Key_Down, false },
    Key { 126, "Up", "Up", Qt::Key_Up, false },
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

// The first position holding this key: the left one of a pair of modifiers.
constexpr std::optional<Key> byQtKey(int qtKey, bool keypad)
{
    for (const Key& key : keys)
        if (key.qtKey == qtKey && key.keypad == keypad)
            return key;
    return std::nullopt;
}

} // namespace KeyCodeTable
