#pragma once

#include "Platform/Windows/RunningApplication.h"

#include <QList>

#include <cstdint>

// The windows a user works in that belong to one running application (X11: the window manager's
// client list, matched by process id and WM_CLASS; panels, docks and desktops left out), and
// asking the window manager to hide or close them. Without X11 there are none.
namespace ApplicationWindows {

QList<std::uint32_t> of(const RunningApplication& application);
// An application with at least one such window, the Linux counterpart of an ordinary app.
bool isRegular(const RunningApplication& application);
// Iconifies every window; false when it has none.
bool hide(const RunningApplication& application);
// Asks the window manager to close every window, as its close button would: the application
// may ask to save or refuse. False when it has none.
bool close(const RunningApplication& application);

} // namespace ApplicationWindows
