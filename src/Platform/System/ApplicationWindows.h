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
// Whether the process id the application's window names is a process of this computer that
// owns that window: its WM_CLIENT_MACHINE is this host and, where the X server can tell
// (X-Resource), the window's client runs as that very process. A window shown over ssh -X or
// from another process namespace names an id that means another process here. An application
// known without a window has nothing to doubt.
bool namesLocalProcess(const RunningApplication& application);

} // namespace ApplicationWindows
