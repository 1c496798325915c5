/*
 * Follows the active-window property of the root window and describes applications from the
 * properties of their windows. A property change passes through the event filter to refresh(),
 * which stores the new window id, also keeps it as the previous one when it is not ours, and
 * signals the change. Queries turn the stored ids or the client list into application records at
 * the time of the call. Activation goes the other way, as a request to the window manager or,
 * without one, straight to the X server.
 */
#include "Platform/Windows/X11WindowTracker.h"

#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QSet>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

X11WindowTracker::X11WindowTracker(QObject* parent)
    : WindowTracker(parent)
{
    m_activeAtom = X11Connection::atom("_NET_ACTIVE_WINDOW");
    // Events are selected before the first refresh(), so a change that falls between the two still
    // arrives as an event.
    X11Connection::selectEvents(X11Connection::rootWindow(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    QCoreApplication::instance()->installNativeEventFilter(this);
    refresh();
}

X11WindowTracker::~X11WindowTracker()
{
    // The application object may already be gone when the tracker is destroyed late in shutdown.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11WindowTracker::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events that a client sent with SendEvent; without it, both 0x1c and 0x9c
    // match PropertyNotify (28).
    if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
        auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (property->window == X11Connection::rootWindow() && property->atom == m_activeAtom)
            refresh();
    }
    // The event is never consumed, so Qt still handles it.
    return false;
}

RunningApplication X11WindowTracker::applicationOf(std::uint32_t window)
{
    RunningApplication app;
    app.window = window;
    if (const auto pid = X11Connection::cardinalProperty(window, "_NET_WM_PID"))
        app.pid = *pid;
    const QList<QByteArray> wmClass = X11Connection::wmClass(window);
    if (!wmClass.isEmpty())
        app.windowInstance = wmClass.value(0);
    // WM_CLASS holds the instance, then the class; when there is only one part, the instance
    // stands in for the class.
    app.windowClass = wmClass.value(1, app.windowInstance);

    QString id = X11Connection::stringProperty(window, "_GTK_APPLICATION_ID");
    if (id.isEmpty())
        id = X11Connection::stringProperty(window, "_KDE_NET_WM_DESKTOP_FILE");
    // The suffix is eight characters long: "org.example.App.desktop" becomes "org.example.App",
    // the same form that GTK ids have.
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    if (id.isEmpty())
        id = QString::fromUtf8(app.windowClass);
    app.applicationId = id;
    app.name = QString::fromUtf8(app.windowClass);
    return app;
}

void X11WindowTracker::refresh()
{
    const auto active = X11Connection::windowProperty(X11Connection::rootWindow(), "_NET_ACTIVE_WINDOW");
    const std::uint32_t window = active.value_or(XCB_WINDOW_NONE);
    // Notifications that leave the window unchanged end here, without a signal.
    if (window == m_active)
        return;
    // Both ids are set before the signal, so a slot that queries the tracker sees the new state.
    // Our own window leaves m_previous alone: after A and then ours, it still holds A.
    m_active = window;
    if (window != XCB_WINDOW_NONE && !applicationOf(window).isCurrentProcess())
        m_previous = window;
    emit frontmostApplicationChanged();
}

std::optional<RunningApplication> X11WindowTracker::frontmostApplication() const
{
    if (m_active == XCB_WINDOW_NONE)
        return std::nullopt;
    return applicationOf(m_active);
}

std::optional<RunningApplication> X11WindowTracker::previousApplication() const
{
    if (m_previous == XCB_WINDOW_NONE)
        return std::nullopt;
    return applicationOf(m_previous);
}

QList<RunningApplication> X11WindowTracker::runningApplications() const
{
    return applications(false);
}

QList<RunningApplication> X11WindowTracker::taskbarApplications() const
{
    return applications(true);
}

namespace {

QList<std::uint32_t> atomList(std::uint32_t window, const char* name)
{
    QList<std::uint32_t> atoms;
    // 256 bytes hold up to 64 atoms of four bytes each.
    const auto data = X11Connection::property(window, X11Connection::atom(name), XCB_ATOM_ATOM, 256);
    if (!data)
        return atoms;
    const auto* raw = reinterpret_cast<const std::uint32_t*>(data->constData());
    for (qsizetype i = 0; i < data->size() / 4; ++i)
        atoms.append(raw[i]);
    return atoms;
}

// A window without a type counts as normal (EWMH); dialogs, docks, menus and the like do not.
bool isTaskbarWindow(std::uint32_t window)
{
    const QList<std::uint32_t> types = atomList(window, "_NET_WM_WINDOW_TYPE");
    if (!types.isEmpty() && !types.contains(X11Connection::atom("_NET_WM_WINDOW_TYPE_NORMAL")))
        return false;
    return !atomList(window, "_NET_WM_STATE").contains(X11Connection::atom("_NET_WM_STATE_SKIP_TASKBAR"));
}

} // namespace

QList<RunningApplication> X11WindowTracker::applications(bool taskbarOnly) const
{
    QList<RunningApplication> apps;
    QSet<QString> seen;
    const auto clients = X11Connection::windowListProperty(X11Connection::rootWindow(), "_NET_CLIENT_LIST");
    for (std::uint32_t window : clients) {
        // Filtering comes before the duplicate check, so a dialog listed first does not keep its
        // application's normal window out.
        if (taskbarOnly && !isTaskbarWindow(window))
            continue;
        RunningApplication app = applicationOf(window);
        // Windows with the same id and pid collapse into the first one listed; the same id under
        // two pids gives two entries.
        const QString key = app.applicationId + QLatin1Char('/') + QString::number(app.pid);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        apps.append(app);
    }
    return apps;
}

bool X11WindowTracker::activate(const RunningApplication& application)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || application.window == XCB_WINDOW_NONE)
        return false;
    if (X11Connection::hasWindowManager()) {
        // Source 2 (a pager acting for the user) is honoured without focus-stealing checks.
        const std::uint32_t data[5] { 2, X11Connection::lastUserTime(), XCB_WINDOW_NONE, 0, 0 };
        X11Connection::sendRootClientMessage(application.window, m_activeAtom, data);
    } else {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        // With no window manager to act on a message, the window is raised and focused directly.
        xcb_configure_window(c, application.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, application.window, XCB_CURRENT_TIME);
        X11Connection::flush();
    }
    // True means that the request was sent, not that the window is now active.
    return true;
}
