/*
 * Sends xcb requests over the connection that Qt owns and turns the replies into Qt types. The
 * typed property readers go through property(), which handles absent connections, windows and
 * types, and names become atoms through a cache in atom(). Window-manager detection and frame
 * geometry are built on those readers. A read blocks until its reply arrives, so it costs a round
 * trip to the server, while the sending functions queue their requests and flush them without
 * waiting for a result.
 */
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QHash>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb allocates replies with malloc() and hands them to the caller, so they need free() rather
// than delete. Reply does this on every return path.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

std::uint32_t g_lastUserTime = XCB_CURRENT_TIME;

} // namespace

xcb_connection_t* X11Connection::connection()
{
    // There is no application object before Qt starts or after it ends; on a platform other than
    // X11 the native interface is null instead.
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

X11Connection::Window X11Connection::rootWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // The first screen's root is used; rem is 0 when the server lists no screen.
    return it.rem ? it.data->root : Window(XCB_WINDOW_NONE);
}

X11Connection::Atom X11Connection::atom(const char* name)
{
    // An atom keeps its value for as long as the X server runs, so entries need no expiry.
    static QHash<QByteArray, Atom> cache;
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    const QByteArray key(name);
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;
    // The false argument makes the server create a name it does not know yet, so an atom can be
    // compared with or watched before another client has used it.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, key.size(), key.constData()), nullptr));
    const Atom value = reply ? reply->atom : Atom(XCB_ATOM_NONE);
    // A failed request is left out of the cache, so the next call asks again.
    if (value != XCB_ATOM_NONE)
        cache.insert(key, value);
    return value;
}

QString X11Connection::atomName(Atom atom)
{
    xcb_connection_t* c = connection();
    if (!c || atom == XCB_ATOM_NONE)
        return {};
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating null, hence the explicit length.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// Gives the raw bytes, or nothing when the property is absent or of another type. An empty
// property of the right type gives an empty array, so callers check the size themselves. Longer
// values are cut at maxBytes rounded up to a multiple of four: 5 asks for two units, which is 8
// bytes.
std::optional<QByteArray> X11Connection::property(Window window, Atom property, Atom type, std::uint32_t maxBytes)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return std::nullopt;
    // The length is counted in 32-bit units.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, false, window, property, type, 0, (maxBytes + 3) / 4), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    // On a type mismatch the server answers with the actual type and no data, which would
    // otherwise look like an empty property.
    if (type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

std::optional<X11Connection::Window> X11Connection::windowProperty(Window window, const char* name)
{
    const auto data = property(window, atom(name), XCB_ATOM_WINDOW, 4);
    // The property can exist with fewer than four bytes, so the size is checked before a whole id
    // is read.
    if (!data || data->size() < 4)
        return std::nullopt;
    return *reinterpret_cast<const std::uint32_t*>(data->constData());
}

QList<X11Connection::Window> X11Connection::windowListProperty(Window window, const char* name)
{
    QList<Window> windows;
    // 262144 bytes leave room for 65536 window ids; a longer list is cut there.
    const auto data = property(window, atom(name), XCB_ATOM_WINDOW, 256 * 1024);
    if (!data)
        return windows;
    const auto* values = reinterpret_cast<const std::uint32_t*>(data->constData());
    for (qsizetype i = 0; i < data->size() / 4; ++i)
        windows.append(values[i]);
    return windows;
}

std::optional<std::uint32_t> X11Connection::cardinalProperty(Window window, const char* name)
{
    const auto data = property(window, atom(name), XCB_ATOM_CARDINAL, 4);
    if (!data || data->size() < 4)
        return std::nullopt;
    return *reinterpret_cast<const std::uint32_t*>(data->constData());
}

QList<std::uint32_t> X11Connection::cardinalListProperty(Window window, const char* name)
{
    QList<std::uint32_t> values;
    const auto data = property(window, atom(name), XCB_ATOM_CARDINAL, 4096);
    if (!data)
        return values;
    const auto* raw = reinterpret_cast<const std::uint32_t*>(data->constData());
    for (qsizetype i = 0; i < data->size() / 4; ++i)
        values.append(raw[i]);
    return values;
}

// UTF8_STRING is tried first and wins even when it is empty; STRING is read as Latin-1. Text after
// the first null is dropped, so a property holding several strings gives its first.
QString X11Connection::stringProperty(Window window, const char* name)
{
    const Atom prop = atom(name);
    if (const auto utf8 = property(window, prop, atom("UTF8_STRING")))
        return QString::fromUtf8(*utf8).section(QChar(0), 0, 0);
    if (const auto latin1 = property(window, prop, XCB_ATOM_STRING))
        return QString::fromLatin1(*latin1).section(QChar(0), 0, 0);
    return {};
}

QList<QByteArray> X11Connection::wmClass(Window window)
{
    const auto data = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024);
    if (!data)
        return {};
    QList<QByteArray> parts = data->split('\0');
    // Each string in WM_CLASS ends with a null, so "xterm\0XTerm\0" splits into three parts, the
    // last one empty. Only trailing empties go: an empty instance stays, which keeps the class at
    // index 1.
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

bool X11Connection::hasExtension(const char* name)
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const QByteArray n(name);
    Reply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(c, xcb_query_extension(c, n.size(), n.constData()), nullptr));
    return reply && reply->present;
}

bool X11Connection::hasWindowManager()
{
    const auto check = windowProperty(rootWindow(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || *check == XCB_WINDOW_NONE)
        return false;
    // A stale property from a window manager that has gone points at a window that is gone too.
    const auto self = windowProperty(*check, "_NET_SUPPORTING_WM_CHECK");
    // A running window manager sets the property on its check window as well, with that window's
    // own id as the value.
    return self && *self == *check;
}

std::optional<std::pair<QString, std::int64_t>> X11Connection::windowManager()
{
    if (!hasWindowManager())
        return std::nullopt;
    const Window check = *windowProperty(rootWindow(), "_NET_SUPPORTING_WM_CHECK");
    return std::pair(stringProperty(check, "_NET_WM_NAME"), std::int64_t(cardinalProperty(check, "_NET_WM_PID").value_or(0)));
}

std::optional<QRect> X11Connection::clientGeometry(Window window)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return std::nullopt;
    // The geometry reply gives a position relative to the parent, which is often a decoration
    // frame, so only its size is used. Translating the window's own 0,0 to the root gives the
    // origin.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, rootWindow(), 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// QMargins takes another order than the property: 1, 2, 30, 4 becomes left 1, top 30, right 2,
// bottom 4. Without a complete property the margins are zero, and the frame equals the client
// area.
QMargins X11Connection::frameExtents(Window window)
{
    const QList<std::uint32_t> extents = cardinalListProperty(window, "_NET_FRAME_EXTENTS");
    if (extents.size() < 4)
        return {};
    // The property holds left, right, top, bottom.
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}

std::optional<QRect> X11Connection::frameGeometry(Window window)
{
    const auto client = clientGeometry(window);
    if (!client)
        return std::nullopt;
    // With those margins, a client of 800x600 at 100,100 gets a frame of 803x634 at 99,70.
    return client->marginsAdded(frameExtents(window));
}

bool X11Connection::isViewable(Window window)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent gives false.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void X11Connection::selectEvents(Window window, std::uint32_t mask)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A change replaces this connection's whole mask on the window, so the bits already selected
    // are read first and sent along with the new ones.
    const std::uint32_t current = attributes ? attributes->your_event_mask : 0;
    if ((current & mask) == mask)
        return;
    const std::uint32_t value = current | mask;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &value);
    xcb_flush(c);
}

std::uint32_t X11Connection::lastUserTime()
{
    return g_lastUserTime;
}

void X11Connection::noteUserTime(std::uint32_t time)
{
    // XCB_CURRENT_TIME is a placeholder and not a real server time, so it must not overwrite a
    // known one.
    if (time != XCB_CURRENT_TIME)
        g_lastUserTime = time;
}

void X11Connection::sendRootClientMessage(Window window, Atom type, const std::uint32_t (&data)[5])
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the payload five 32-bit values, matching the size of data.
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[i];
    // The event goes to the root window although event.window names the window concerned. Window
    // managers select these two masks on the root, so the message reaches them.
    xcb_send_event(c, false, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // xcb buffers requests; without a flush the message could wait until something else is sent.
    xcb_flush(c);
}

void X11Connection::flush()
{
    if (xcb_connection_t* c = connection())
        xcb_flush(c);
}
