#pragma once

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

} // namespace OwnWindows
