#pragma once

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The X connection that Qt opened for this process, and the few requests every X11 service
// needs. Everything answers "nothing" when the session has no X server (Wayland without X,
// offscreen), so callers degrade instead of crashing.
class X11Connection {
public:
    using Window = std::uint32_t;
    using Atom = std::uint32_t;

    static xcb_connection_t* connection();
    static bool isAvailable() { return connection() != nullptr; }
    static Window rootWindow();

    static Atom atom(const char* name);
    static QString atomName(Atom atom);

    // Property reads, each bounded so a hostile client cannot make us read megabytes.
    static std::optional<QByteArray> property(Window window, Atom property, Atom type,
                                              std::uint32_t maxBytes = 64 * 1024);
    static std::optional<Window> windowProperty(Window window, const char* name);
    static QList<Window> windowListProperty(Window window, const char* name);
    static std::optional<std::uint32_t> cardinalProperty(Window window, const char* name);
    static QList<std::uint32_t> cardinalListProperty(Window window, const char* name);
    static QString stringProperty(Window window, const char* name); // UTF8_STRING or STRING
    static QList<QByteArray> wmClass(Window window);               // instance, class

    static bool hasExtension(const char* name);
    // A window manager announces itself through _NET_SUPPORTING_WM_CHECK.
    static bool hasWindowManager();
    // The running window manager's name for itself (_NET_WM_NAME of its check window, "Openbox")
    // and the process id it gives there (0 when it gives none); nothing without a window manager.
    static std::optional<std::pair<QString, std::int64_t>> windowManager();

    // Geometry of a window's client area in root coordinates, and of its outer frame (the
    // client plus the decorations that the window manager reports in _NET_FRAME_EXTENTS).
    static std::optional<QRect> clientGeometry(Window window);
    static QMargins frameExtents(Window window);
    static std::optional<QRect> frameGeometry(Window window);

    static bool isViewable(Window window);

    // Adds bits to this client's event mask on a window without dropping what Qt selected.
    static void selectEvents(Window window, std::uint32_t mask);

    // Server time of the latest user input this process saw (our own key grabs); windows
    // activated on the user's behalf carry it.
    static std::uint32_t lastUserTime();
    static void noteUserTime(std::uint32_t time);

    static void sendRootClientMessage(Window window, Atom type, const std::uint32_t (&data)[5]);
    static void flush();
};
