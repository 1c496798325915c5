#pragma once

#include <QRegion>
#include <QSize>

class QWindow;

// What our own floating windows need from the window manager beyond what Qt asks for.
namespace OwnWindows {

// Shows the window on every virtual desktop (_NET_WM_DESKTOP = all). Call before showing.
void showOnAllDesktops(QWindow* window);
// Gives the window the keyboard. Besides Qt's request, asks as a pager would (source 2) with
// the time of the user's key press, which window managers honour without focus-stealing checks;
// without a window manager, sets the input focus directly.
void activate(QWindow* window);
// The top-level X window that the window manager sees for `window`.
unsigned int nativeWindow(QWindow* window);
// Whether a compositing manager runs on the window's screen (it owns _NET_WM_CM_Sn); only then
// do transparent pixels of a window show what lies behind it. False without X11.
bool hasCompositor();
// The area of a rectangle of `size` with corners rounded by `radius`, for a window shape.
QRegion roundedRegion(QSize size, int radius);
// Without a compositor, shapes the window to a rounded rectangle so its transparent corners are
// cut away instead of showing black; with one, takes the shape off again.
void roundCorners(QWindow* window, int radius);

} // namespace OwnWindows
