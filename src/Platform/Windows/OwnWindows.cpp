/*
 * Handles our own windows at the level of the X server, where Qt's interface doesn't reach. The
 * functions take their connection from X11Connection and fall back to 0, false or no X request
 * when there is none. Window manager requests go out as client messages to the root window, while
 * `roundCorners` joins the compositor check with the computed region and leaves the mask to Qt.
 */
#include "Platform/Windows/OwnWindows.h"

#include "Platform/X11/X11Connection.h"

#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <xcb/xcb.h>

namespace OwnWindows {

unsigned int nativeWindow(QWindow* window)
{
    if (!window || !X11Connection::connection())
        return 0;
    // winId() creates the native window if there is none yet, so an id exists even before the
    // window is first shown.
    return static_cast<unsigned int>(window->winId());
}

void showOnAllDesktops(QWindow* window)
{
    xcb_connection_t* c = X11Connection::connection();
    const unsigned int id = nativeWindow(window);
    if (!c || !id)
        return;
    const std::uint32_t all = 0xFFFFFFFF;
    // For a window not yet shown this is enough: the window manager reads the property when the
    // window is mapped.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, X11Connection::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &all);
    if (window->isVisible()) {
        // A mapped window asks the window manager instead of setting the property itself.
        const std::uint32_t data[5] { all, 2, 0, 0, 0 };
        X11Connection::sendRootClientMessage(id, X11Connection::atom("_NET_WM_DESKTOP"), data);
    }
    // xcb only queues requests; without the flush they could sit in the buffer until something
    // else sends them.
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

bool hasCompositor()
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return false;
    // The first screen, the one whose root every window of ours lives under.
    const X11Connection::Atom selection = X11Connection::atom("_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // The reply is null when the request fails, which counts as no compositor. The reply belongs
    // to the caller, hence the free below.
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

QRegion roundedRegion(QSize size, int radius)
{
    // Two corners must fit along each side. A size of 100 by 40 with radius 30 is cut to radius
    // 20, which leaves the middle band with height 0.
    radius = std::min({ radius, size.width() / 2, size.height() / 2 });
    QRegion region(0, radius, size.width(), size.height() - 2 * radius);
    // One strip per pixel row of the corner bands, inset by the circle at that row's middle.
    for (int row = 0; row < radius; ++row) {
        // With radius 8, row 0 has dy 7.5 and an inset of 8 - 2.78, rounded to 5; row 7 has dy 0.5
        // and inset 0, so it meets the full-width middle band.
        const double dy = radius - row - 0.5;
        const int inset = int(std::lround(radius - std::sqrt(double(radius) * radius - dy * dy)));
        region += QRect(inset, row, size.width() - 2 * inset, 1);
        region += QRect(inset, size.height() - 1 - row, size.width() - 2 * inset, 1);
    }
    return region;
}

void roundCorners(QWindow* window, int radius)
{
    if (!window)
        return;
    // An empty region clears the mask. The shape fits the size at the time of the call, so a
    // resized window needs another call.
    window->setMask(hasCompositor() ? QRegion() : roundedRegion(window->size(), radius));
}

} // namespace OwnWindows
