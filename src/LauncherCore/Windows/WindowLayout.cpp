/*
 * Describes window layouts through one table of names and shortcut hints, and computes the
 * rectangle a window gets for each. The layout's enum value is the index into that table, so
 * lookups by value, by raw string and the full list all depend on the two having the same order.
 * For geometry, frame() cleans up the gap and handles the fallback, while frameWithGap() does the
 * arithmetic within the given area.
 */
#include "LauncherCore/Windows/WindowLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Entry {
    const char* rawValue;
    const char* title;
    const char* hint; // nullptr: none
};

// In declaration order.
constexpr std::array<Entry, 18> entries { {
    { "leftHalf", "Left Half", "⌃⌥←" },
    { "rightHalf", "Right Half", "⌃⌥→" },
    { "topHalf", "Top Half", "⌃⌥↑" },
    { "bottomHalf", "Bottom Half", "⌃⌥↓" },
    { "leftThird", "Left Third", "⌃⌥D" },
    { "centerThird", "Center Third", "⌃⌥F" },
    { "rightThird", "Right Third", "⌃⌥G" },
    { "leftTwoThirds", "Left Two Thirds", "⌃⌥E" },
    { "rightTwoThirds", "Right Two Thirds", "⌃⌥T" },
    { "topLeftQuarter", "Top Left Quarter", nullptr },
    { "topRightQuarter", "Top Right Quarter", nullptr },
    { "bottomLeftQuarter", "Bottom Left Quarter", nullptr },
    { "bottomRightQuarter", "Bottom Right Quarter", nullptr },
    { "maximize", "Maximize", "⌃⌥↩" },
    { "almostMaximize", "Almost Maximize", nullptr },
    { "center", "Center", "⌃⌥C" },
    { "reasonableSize", "Reasonable Size", nullptr },
    { "nextDisplay", "Move to Next Display", nullptr },
} };

constexpr double almostMaximizeShare = 0.9;
constexpr double reasonableWidthShare = 0.6;
constexpr double reasonableHeightShare = 0.7;
constexpr double reasonableMinimumWidth = 900;
constexpr double reasonableMinimumHeight = 640;

const Entry& entry(WindowLayout::Case value)
{
    // at() checks the range, so a value without a table row throws instead of reading past the
    // end.
    return entries.at(value);
}

QRectF centred(const QRectF& field, double width, double height)
{
    const QPointF middle = field.center();
    return { middle.x() - width / 2, middle.y() - height / 2, width, height };
}

} // namespace

QString WindowLayout::rawValue() const
{
    return QString::fromLatin1(entry(m_case).rawValue);
}

std::optional<WindowLayout> WindowLayout::fromRawValue(const QString& rawValue)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The match is exact and case-sensitive; the row index found becomes the enum value.
        if (rawValue == QLatin1String(entries[i].rawValue))
            return WindowLayout(static_cast<Case>(i));
    }
    return std::nullopt;
}

QString WindowLayout::title() const
{
    return QString::fromLatin1(entry(m_case).title);
}

std::optional<QString> WindowLayout::defaultShortcutHint() const
{
    if (!entry(m_case).hint)
        return std::nullopt;
    // The hints hold arrows and modifier symbols outside Latin-1, so unlike the names they are
    // decoded as UTF-8.
    return QString::fromUtf8(entry(m_case).hint);
}

const QList<WindowLayout>& WindowLayout::allCases()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QList<WindowLayout> all = [] {
        QList<WindowLayout> list;
        for (std::size_t i = 0; i < entries.size(); ++i)
            list.append(WindowLayout(static_cast<Case>(i)));
        return list;
    }();
    return all;
}

std::optional<WindowLayout> WindowLayout::fromJson(const QJsonValue& json)
{
    return json.isString() ? fromRawValue(json.toString()) : std::nullopt;
}

// A negative or non-finite gap counts as 0. With an area 100 wide and a gap of 40, leftHalf comes
// out 10 - 40 = -30 wide, so the frame is computed again without a gap and is 50 wide.
QRectF WindowLayout::frame(const QRectF& in, const QRectF& current, double gap) const
{
    if (m_case == nextDisplay) // the mover picks the other display
        return current;
    const double g = std::isfinite(gap) ? std::max(gap, 0.0) : 0.0;
    const QRectF target = frameWithGap(in, current, g);
    // A gap larger than the area can hold would give an empty or inverted frame.
    if (g > 0 && (target.width() <= 0 || target.height() <= 0))
        return frameWithGap(in, current, 0);
    return target;
}

QRectF WindowLayout::frameWithGap(const QRectF& in, const QRectF& current, double g) const
{
    const QRectF field(in.x() + g, in.y() + g, in.width() - 2 * g, in.height() - 2 * g);
    const double x = field.x(), y = field.y(), w = field.width(), h = field.height();
    const double hw = w * 0.5, hh = h * 0.5, tw = w / 3;

    // Tiles are inset by half the gap, so neighbours are one gap apart.
    const auto tile = [g](double cx, double cy, double cw, double ch) {
        // With an area of 1000 by 800 at the origin and a gap of 10, the field is 980 wide from x
        // = 10. The left half spans 15 to 495 and the right half 505 to 985: 10 between them, but
        // 15 at the outer edges.
        return QRectF(cx + g / 2, cy + g / 2, cw - g, ch - g);
    };
    switch (m_case) {
    case leftHalf: return tile(x, y, hw, h);
    case rightHalf: return tile(x + hw, y, hw, h);
    case topHalf: return tile(x, y, w, hh);
    case bottomHalf: return tile(x, y + hh, w, hh);
    case leftThird: return tile(x, y, tw, h);
    case centerThird: return tile(x + tw, y, tw, h);
    case rightThird: return tile(x + 2 * tw, y, tw, h);
    case leftTwoThirds: return tile(x, y, 2 * tw, h);
    case rightTwoThirds: return tile(x + tw, y, 2 * tw, h);
    case topLeftQuarter: return tile(x, y, hw, hh);
    case topRightQuarter: return tile(x + hw, y, hw, hh);
    case bottomLeftQuarter: return tile(x, y + hh, hw, hh);
    case bottomRightQuarter: return tile(x + hw, y + hh, hw, hh);
    // Not a tile, so it stays one full gap from the edges rather than one and a half.
    case maximize: return field;
    case almostMaximize: return centred(field, almostMaximizeShare * w, almostMaximizeShare * h);
    // Keeps the window's current size, shrunk only where it exceeds the field.
    case center: return centred(field, std::min(w, current.width()), std::min(h, current.height()));
    case reasonableSize:
        // The minimum applies first and the field caps it last, so the result never overflows: a
        // field 2000 wide gives 1200, 1200 gives 900 and 800 gives 800.
        return centred(field, std::min(std::max(reasonableWidthShare * w, reasonableMinimumWidth), w),
            std::min(std::max(reasonableHeightShare * h, reasonableMinimumHeight), h));
    case nextDisplay: return current;
    }
    return current;
}
