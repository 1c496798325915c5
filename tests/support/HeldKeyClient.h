#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>

// Another X client that grabs a key combination on the root window before the program does, as a
// window manager or another launcher would, and holds it until it is destroyed.
class HeldKeyClient {
public:
    HeldKeyClient(xcb_keysym_t keysym, std::uint16_t modifiers)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        if (codes) {
            xcb_generic_error_t* error = xcb_request_check(
                m_connection, xcb_grab_key_checked(m_connection, true, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
            m_holding = !error;
            std::free(error);
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
    }
    ~HeldKeyClient() { xcb_disconnect(m_connection); }
    HeldKeyClient(const HeldKeyClient&) = delete;
    HeldKeyClient& operator=(const HeldKeyClient&) = delete;

    bool isHolding() const { return m_holding; }

private:
    xcb_connection_t* m_connection;
    bool m_holding = false;
};
