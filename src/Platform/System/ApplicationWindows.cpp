#include "Platform/System/ApplicationWindows.h"

#include "Platform/X11/X11Connection.h"

#include <QSysInfo>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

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

// A host name as a window gives it may be the short or the full name of this host.
bool isThisHost(const QString& machine)
{
    const QString here = QSysInfo::machineHostName();
    if (machine.isEmpty() || here.isEmpty())
        return false;
    return machine.compare(here, Qt::CaseInsensitive) == 0
        || machine.section(QLatin1Char('.'), 0, 0).compare(here.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive) == 0;
}

// The process id of the local client that created the window, as the X server knows it from the
// connection itself; none for a remote client or without the X-Resource extension.
std::optional<std::uint32_t> creatorProcess(std::uint32_t window)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !X11Connection::hasExtension("X-Resource"))
        return std::nullopt;
    xcb_res_client_id_spec_t spec { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    const std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr), &std::free);
    if (!reply)
        return std::nullopt;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem; xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(ids.data) == 1)
            return *xcb_res_client_id_value_value(ids.data);
    }
    return std::nullopt;
}

} // namespace

namespace ApplicationWindows {

bool namesLocalProcess(const RunningApplication& application)
{
    if (application.window == 0)
        return true;
    if (!isThisHost(X11Connection::stringProperty(application.window, "WM_CLIENT_MACHINE")))
        return false;
    const std::optional<std::uint32_t> creator = creatorProcess(application.window);
    return !creator || std::int64_t(*creator) == application.pid;
}

QList<std::uint32_t> of(const RunningApplication& application)
{
    QList<std::uint32_t> windows;
    if (!X11Connection::connection())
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
