/*
 * Turns a key event into the key code that a shortcut stores. keyCode() first follows the X11
 * keycode to its keysym, the keysym's name and that name's entry in KeyCodeTable. If any of these
 * steps yields nothing, the Qt key is turned into a keysym name and looked up in the same table.
 * Both ways end in fromKeysymName(), so one name gives one code whichever way was taken.
 */
#include "Platform/HotKeys/RecordedKey.h"

#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "Platform/X11/X11Connection.h"

#include <Qt>

#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <string>

namespace {

std::optional<std::uint32_t> fromKeysymName(const std::string& name)
{
    if (const auto key = KeyCodeTable::byKeysym(name))
        return key->code;
    return std::nullopt;
}

std::optional<std::uint32_t> fromX11(std::uint32_t keycode)
{
    xcb_connection_t* c = X11Connection::connection();
    // X keycodes have eight bits: without the upper limit, 300 would be cut by the cast below to
    // 44, another key.
    if (!c || keycode == 0 || keycode > 255)
        return std::nullopt;
    // The mapping may change at any time (another layout); a fresh table costs one round trip.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return std::nullopt;
    // Column 0 is the keysym without Shift, so Shift+1 on a US layout is looked up as "1" and not
    // as "exclam".
    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(keycode), 0);
    xcb_key_symbols_free(symbols);
    if (keysym == XCB_NO_SYMBOL)
        return std::nullopt;
    std::array<char, 64> name {};
    if (xkb_keysym_get_name(keysym, name.data(), name.size()) <= 0)
        return std::nullopt;
    return fromKeysymName(name.data());
}

std::optional<std::uint32_t> fromQtKey(int key)
{
    // Keysym names of unshifted letters are lower case: Key_C is Key_A + 2, which gives "c".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return fromKeysymName(std::string(1, char('a' + (key - Qt::Key_A))));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return fromKeysymName(std::string(1, char('0' + (key - Qt::Key_0))));
    // Key_F5 is Key_F1 + 4, and the added 1 turns that into "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return fromKeysymName("F" + std::to_string(key - Qt::Key_F1 + 1));
    // The names must be spelled as X keysyms, which differ from Qt's in places: PageUp is "Prior"
    // and Backspace is "BackSpace". The keypad's Enter has its own name and so stays apart from
    // Return.
    static const struct {
        int key;
        const char* keysym;
    } named[] {
        { Qt::Key_Space, "space" },      { Qt::Key_Return, "Return" },  { Qt::Key_Enter, "KP_Enter" },
        { Qt::Key_Tab, "Tab" },          { Qt::Key_Backspace, "BackSpace" }, { Qt::Key_Escape, "Escape" },
        { Qt::Key_Left, "Left" },        { Qt::Key_Right, "Right" },    { Qt::Key_Up, "Up" },
        { Qt::Key_Down, "Down" },        { Qt::Key_Home, "Home" },      { Qt::Key_End, "End" },
        { Qt::Key_PageUp, "Prior" },     { Qt::Key_PageDown, "Next" },  { Qt::Key_Delete, "Delete" },
        { Qt::Key_Insert, "Insert" },    { Qt::Key_Comma, "comma" },    { Qt::Key_Period, "period" },
        { Qt::Key_Slash, "slash" },      { Qt::Key_Semicolon, "semicolon" }, { Qt::Key_Apostrophe, "apostrophe" },
        { Qt::Key_Minus, "minus" },      { Qt::Key_Equal, "equal" },    { Qt::Key_BracketLeft, "bracketleft" },
        { Qt::Key_BracketRight, "bracketright" }, { Qt::Key_Backslash, "backslash" }, { Qt::Key_QuoteLeft, "grave" },
    };
    for (const auto& row : named) {
        if (row.key == key)
            return fromKeysymName(row.keysym);
    }
    return std::nullopt;
}

} // namespace

namespace RecordedKey {

std::optional<std::uint32_t> keyCode(std::uint32_t nativeScanCode, int qtKey)
{
    // The fallback also serves a key whose keysym has a name but no entry in the table.
    if (const auto code = fromX11(nativeScanCode))
        return code;
    return fromQtKey(qtKey);
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace RecordedKey
