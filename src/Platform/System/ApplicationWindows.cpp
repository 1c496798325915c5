#include "Platform/System/ApplicationWindows.h"

#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstring>

namespace {

// ICCCM's iconic state, asked for with WM_CHANGE_STATE.
constexpr std::uint32_t iconicState = 3;
// Source indication of _NET_CLOSE_WINDOW: a pager or task bar acting for the user.
constexpr std::uint32_t sourcePager = 2;

bool isWorkWindow(std::uint32_t window)
{
    const auto types = X11Connection::property(window, X11Connection::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    if (!types || types->size() < 4)
        return true; // no type: a normal window
    // The list is in order of preference; the rest are fallbacks for older window managers
    // (Qt adds "normal" after "utility" for its tool windows).
    std::uint32_t type = 0;
    std::memcpy(&type, types->constData(), sizeof type);
    return type == X11Connection::atom("_NET_WM_WINDOW_TYPE_NORMAL") || type == X11Connection::atom("_NET_WM_WINDOW_TYPE_DIALOG");
}

} // namespace

namespace ApplicationWindows {

QList<std::uint32_t> of(const RunningApplication& application)
{
    QList<std::uint32_t> windows;
    if (!X11Connection::isAvailable())
        return windows;
    for (std::uint32_t window : X11Connection::windowListProperty(X11Connection::rootWindow(), "_NET_CLIENT_LIST")) {
        const QList<QByteArray> wmClass = X11Connection::wmClass(window);
        const QByteArray windowClass = wmClass.value(1, wmClass.value(0));
        if (windowClass != application.windowClass)
            continue;
        if (application.pid > 0 && X11Connection::cardinalProperty(window, "_NET_WM_PID").value_or(0) != application.pid)
            continue;
        if (isWorkWindow(window))
            windows.append(window);
    }
    return windows;
}

bool isRegular(const RunningApplication& application)
{
    return !of(application).isEmpty();
}

bool hide(const RunningApplication& application)
{
    const QList<std::uint32_t> windows = of(application);
    const X11Connection::Atom changeState = X11Connection::atom("WM_CHANGE_STATE");
    for (std::uint32_t window : windows) {
        const std::uint32_t data[5] { iconicState, 0, 0, 0, 0 };
        X11Connection::sendRootClientMessage(window, changeState, data);
    }
    return !windows.isEmpty();
}

bool close(const RunningApplication& application)
{
    const QList<std::uint32_t> windows = of(application);
    const X11Connection::Atom closeWindow = X11Connection::atom("_NET_CLOSE_WINDOW");
    for (std::uint32_t window : windows) {
        const std::uint32_t data[5] { X11Connection::lastUserTime(), sourcePager, 0, 0, 0 };
        X11Connection::sendRootClientMessage(window, closeWindow, data);
    }
    return !windows.isEmpty();
}

} // namespace ApplicationWindows
