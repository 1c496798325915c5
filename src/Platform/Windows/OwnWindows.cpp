#include "Platform/Windows/OwnWindows.h"

#include "Platform/X11/X11Connection.h"

#include <QWindow>

#include <xcb/xcb.h>

namespace OwnWindows {

unsigned int nativeWindow(QWindow* window)
{
    if (!window || !X11Connection::isAvailable())
        return 0;
    return static_cast<unsigned int>(window->winId());
}

void showOnAllDesktops(QWindow* window)
{
    xcb_connection_t* c = X11Connection::connection();
    const unsigned int id = nativeWindow(window);
    if (!c || !id)
        return;
    const std::uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, X11Connection::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &all);
    if (window->isVisible()) {
        // A mapped window asks the window manager instead of setting the property itself.
        const std::uint32_t data[5] { all, 2, 0, 0, 0 };
        X11Connection::sendRootClientMessage(id, X11Connection::atom("_NET_WM_DESKTOP"), data);
    }
    xcb_flush(c);
}

void activate(QWindow* window)
{
    if (!window)
        return;
    window->requestActivate();
    xcb_connection_t* c = X11Connection::connection();
    const unsigned int id = nativeWindow(window);
    if (!c || !id)
        return;
    if (X11Connection::hasWindowManager()) {
        const std::uint32_t data[5] { 2, X11Connection::lastUserTime(), XCB_WINDOW_NONE, 0, 0 };
        X11Connection::sendRootClientMessage(id, X11Connection::atom("_NET_ACTIVE_WINDOW"), data);
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

} // namespace OwnWindows
