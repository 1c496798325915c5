/*
 * Moves and resizes the window the user last worked in to a requested layout. `apply` picks the
 * window and reads its frame, `targetFrame` computes the new frame from the displays, and
 * `moveResize` sends it to the window manager or, where none runs, straight to the X server. All
 * rectangles from `displays` onwards are in native pixels, the unit X uses, not in Qt's scaled
 * ones. The geometry functions take the displays as arguments and touch no X state.
 */
#include "Platform/Windows/WindowManager.h"

#include "Platform/Permissions/AccessibilityPermission.h"
#include "Platform/Windows/WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cmath>

namespace {

// Turns Qt's device-independent units into native pixels: a screen at 0,0 of 1280 by 720 with
// ratio 1.5 becomes 1920 by 1080.
QRectF nativeRect(const QRect& rect, double ratio)
{
    return QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio);
}

QList<WindowManager::Display> displays()
{
    QList<WindowManager::Display> list;
    QList<QScreen*> screens = QGuiApplication::screens();
    // The main display comes first, as every placement rule expects.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* screen : std::as_const(screens)) {
        const double ratio = screen->devicePixelRatio();
        list.append({ nativeRect(screen->geometry(), ratio), nativeRect(screen->availableGeometry(), ratio) });
    }
    return list;
}

bool isDesktopOrDock(std::uint32_t window)
{
    const auto types = X11Connection::property(window, X11Connection::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 64);
    // The property arrives as raw bytes and an atom takes four, so a shorter value holds no type
    // to read.
    if (!types || types->size() < 4)
        return false;
    // Only the first type counts, as windows list their types in order of preference.
    const auto first = *reinterpret_cast<const std::uint32_t*>(types->constData());
    return first == X11Connection::atom("_NET_WM_WINDOW_TYPE_DESKTOP")
        || first == X11Connection::atom("_NET_WM_WINDOW_TYPE_DOCK");
}

void unmaximize(std::uint32_t window)
{
    // Window managers keep a maximised window's size; it has to leave that state to move.
    const auto states = X11Connection::property(window, X11Connection::atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 256);
    if (!states)
        return;
    const std::uint32_t vertical = X11Connection::atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const std::uint32_t horizontal = X11Connection::atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    const auto* atoms = reinterpret_cast<const std::uint32_t*>(states->constData());
    bool maximized = false;
    // Four bytes per atom: a 12-byte property holds three states. Being maximised in one direction
    // is enough to block a move.
    for (qsizetype i = 0; i < states->size() / 4; ++i)
        maximized = maximized || atoms[i] == vertical || atoms[i] == horizontal;
    if (!maximized)
        return;
    const std::uint32_t remove = 0;
    // One message can change two states, so both directions are cleared together. The 2 names a
    // pager as the source of the request.
    const std::uint32_t data[5] { remove, vertical, horizontal, 2, 0 };
    X11Connection::sendRootClientMessage(window, X11Connection::atom("_NET_WM_STATE"), data);
}

void moveResize(std::uint32_t window, const QRect& frame)
{
    xcb_connection_t* c = X11Connection::connection();
    if (X11Connection::hasWindowManager()) {
        // Must go out before the move request, since messages are handled in the order they are
        // sent.
        unmaximize(window);
        // Static gravity: the coordinates are those of the client area, inside the decorations.
        const QRect client = frame.marginsRemoved(X11Connection::frameExtents(window));
        constexpr std::uint32_t staticGravity = 10;
        // Bits 8 to 11 say that x, y, width and height are all given; the source goes in from bit
        // 12. With the gravity in the low byte the first word becomes 0x2F0A.
        constexpr std::uint32_t allFields = 0xF << 8;
        constexpr std::uint32_t fromPager = 2 << 12;
        // Negative positions, as on a display left of the main one, keep their bit pattern through
        // the cast and are read back as signed. Width and height are held at 1 or more, because X
        // refuses a size of 0 and a negative one would turn into a huge number.
        const std::uint32_t data[5] { staticGravity | allFields | fromPager, std::uint32_t(client.x()),
                                      std::uint32_t(client.y()), std::uint32_t(std::max(client.width(), 1)),
                                      std::uint32_t(std::max(client.height(), 1)) };
        X11Connection::sendRootClientMessage(window, X11Connection::atom("_NET_MOVERESIZE_WINDOW"), data);
        return;
    }
    // Without a window manager there are no decorations, so the frame is the window's own
    // geometry.
    const std::uint32_t values[4] { std::uint32_t(frame.x()), std::uint32_t(frame.y()),
                                    std::uint32_t(std::max(frame.width(), 1)), std::uint32_t(std::max(frame.height(), 1)) };
    xcb_configure_window(c, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

} // namespace

namespace WindowManager {

qsizetype displayFor(const QRectF& window, const QList<Display>& displays)
{
    auto overlapArea = [&](qsizetype i) {
        const QRectF overlap = displays[i].frame.intersected(window);
        return overlap.isValid() ? overlap.width() * overlap.height() : 0.0;
    };
    // Index 0 is also the answer when the window touches no display or the list is empty, so
    // callers must check for an empty list before using it. Only a larger overlap replaces the
    // choice, so on a tie the earlier display wins.
    qsizetype chosen = 0;
    double best = displays.isEmpty() ? 0.0 : overlapArea(0);
    for (qsizetype i = 1; i < displays.size(); ++i) {
        if (const double area = overlapArea(i); area > best) {
            chosen = i;
            best = area;
        }
    }
    return chosen;
}

QRect integral(const QRectF& rect)
{
    // Rounds outwards so the result covers the whole rectangle: left 0.5 and width 99.2 end at
    // 99.7, which gives left 0 and width 100.
    const int left = int(std::floor(rect.left()));
    const int top = int(std::floor(rect.top()));
    const int right = int(std::ceil(rect.x() + rect.width()));
    const int bottom = int(std::ceil(rect.y() + rect.height()));
    return QRect(left, top, right - left, bottom - top);
}

std::optional<QRect> targetFrame(const LayoutRequest& request, const QRectF& current, const QList<Display>& displays)
{
    if (displays.isEmpty())
        return std::nullopt;
    const qsizetype index = displayFor(current, displays);
    if (request.layout != WindowLayout::nextDisplay)
        return integral(request.layout.frame(displays[index].visibleFrame, current, request.gap));
    // With a single display there is nowhere to go. `apply` takes the missing frame as nothing to
    // do and still reports success.
    if (displays.size() < 2)
        return std::nullopt;
    const QRectF source = displays[index].visibleFrame;
    // The remainder wraps round from the last display to the first.
    const QRectF destination = displays[(index + 1) % displays.size()].visibleFrame;
    // The offset is scaled to the new display: 480 from the left of a 1920 wide area becomes 640
    // in a 2560 wide one, so the window keeps its relative place.
    const double x = destination.x() + (current.x() - source.x()) * (destination.width() / source.width());
    const double y = destination.y() + (current.y() - source.y()) * (destination.height() / source.height());
    // The size is not scaled like the position; it only shrinks when the window is larger than the
    // destination.
    const double width = std::min(destination.width(), current.width());
    const double height = std::min(destination.height(), current.height());
    return integral(QRectF(x, y, width, height));
}

std::expected<void, Failure> apply(const LayoutRequest& request)
{
    if (!AccessibilityPermission::isTrusted())
        return std::unexpected(Failure { Failure::Kind::noPermission });
    WindowTracker& tracker = WindowTracker::shared();
    auto app = tracker.frontmostApplication();
    // When one of our own windows is in front, the layout is meant for the application used before
    // it.
    if (app && app->isCurrentProcess())
        app = tracker.previousApplication();
    if (!app || app->window == 0 || isDesktopOrDock(app->window))
        return std::unexpected(Failure { Failure::Kind::noWindow });
    // Read afresh from X, because both the choice of display and the move to the next one start
    // from where the window is now.
    const auto current = X11Connection::frameGeometry(app->window);
    if (!current)
        return std::unexpected(Failure { Failure::Kind::noWindow });
    if (const auto target = targetFrame(request, QRectF(*current), displays()))
        moveResize(app->window, *target);
    return {};
}

} // namespace WindowManager
