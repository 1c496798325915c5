#pragma once

#include "LauncherCore/Windows/WindowLayout.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <expected>
#include <optional>

// Moves and resizes the active window of the frontmost application (or, while one of our own
// windows is active, of the application the user came from) to a window layout. Frames are the
// window's outer frame, decorations included, in root-window pixels (y grows downward).
namespace WindowManager {

struct LayoutRequest {
    WindowLayout layout;
    double gap = 0; // points between snapped windows
};

struct Failure {
    enum class Kind { noPermission, noWindow };
    Kind kind;

    QString description() const
    {
        switch (kind) {
        case Kind::noPermission:
            return QStringLiteral("Vantrel can move windows only in an X11 session.");
        case Kind::noWindow:
            return QStringLiteral("No window to move.");
        }
        return {};
    }
    bool operator==(const Failure&) const = default;
};

struct Display {
    QRectF frame;        // the whole display
    QRectF visibleFrame; // without panels and docks
};

// Index of the display holding the largest part of `window` (strictly larger wins, so ties keep
// the earlier display; a window on no display goes to the first, the main one).
qsizetype displayFor(const QRectF& window, const QList<Display>& displays);

// The frame the window gets, rounded outward to whole pixels, or nothing when it stays where it
// is (no display; "next display" with fewer than two).
std::optional<QRect> targetFrame(const LayoutRequest& request, const QRectF& current, const QList<Display>& displays);

// The smallest whole-pixel rectangle that holds `rect`.
QRect integral(const QRectF& rect);

std::expected<void, Failure> apply(const LayoutRequest& request);

} // namespace WindowManager
