#include "Platform/Input/SyntheticKeyboard.h"

#include "Platform/Permissions/AccessibilityPermission.h"
#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>

namespace {

std::uint8_t keycodeOf(xcb_key_symbols_t* symbols, xkb_keysym_t keysym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const std::uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code == XCB_NO_SYMBOL ? 0 : code;
}

void fake(xcb_connection_t* c, std::uint8_t type, std::uint8_t keycode)
{
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

namespace SyntheticKeyboard {

bool isAvailable()
{
    return AccessibilityPermission::isTrusted();
}

bool tap(std::string_view keysymName, std::uint16_t modifiers, int count)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !isAvailable())
        return false;
    const std::string name(keysymName);
    const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        return false;

    // The keymap may change while we run, so it is read fresh for every call.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const std::uint8_t key = keycodeOf(symbols, keysym);
    struct Held {
        Modifier bit;
        xkb_keysym_t keysym;
    };
    const Held order[] { { control, XKB_KEY_Control_L }, { alt, XKB_KEY_Alt_L }, { shift, XKB_KEY_Shift_L },
                         { super, XKB_KEY_Super_L } };
    std::uint8_t modifierKeys[4] {};
    int held = 0;
    for (const Held& m : order)
        if (modifiers & m.bit)
            if (std::uint8_t code = keycodeOf(symbols, m.keysym))
                modifierKeys[held++] = code;
    xcb_key_symbols_free(symbols);
    if (!key)
        return false;

    for (int i = 0; i < count; ++i) {
        for (int m = 0; m < held; ++m)
            fake(c, XCB_KEY_PRESS, modifierKeys[m]);
        fake(c, XCB_KEY_PRESS, key);
        fake(c, XCB_KEY_RELEASE, key);
        for (int m = held - 1; m >= 0; --m)
            fake(c, XCB_KEY_RELEASE, modifierKeys[m]);
    }
    xcb_flush(c);
    return true;
}

std::uint16_t heldModifiers()
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return 0;
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, X11Connection::rootWindow()), nullptr);
    if (!reply)
        return 0;
    const std::uint16_t mask = reply->mask
        & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5);
    std::free(reply);
    return mask;
}

} // namespace SyntheticKeyboard
