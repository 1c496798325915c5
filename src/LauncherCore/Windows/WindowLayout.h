#pragma once

#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

// The placements the program can give another application's focused window, with their titles,
// hot-key hints and target-frame geometry. Rectangles are in points in Qt's screen space: y
// grows downward from the top of the primary screen, so "top" is the smaller y.
class WindowLayout {
public:
    enum Case : std::uint8_t {
        leftHalf,
        rightHalf,
        topHalf,
        bottomHalf,
        leftThird,
        centerThird,
        rightThird,
        leftTwoThirds,
        rightTwoThirds,
        topLeftQuarter,
        topRightQuarter,
        bottomLeftQuarter,
        bottomRightQuarter,
        maximize,
        almostMaximize,
        center,
        reasonableSize,
        nextDisplay,
    };

    constexpr WindowLayout(Case value) : m_case(value) { }

    constexpr Case value() const { return m_case; }
    // The case name; also the stored form.
    QString id() const { return rawValue(); }
    QString rawValue() const;
    static std::optional<WindowLayout> fromRawValue(const QString& rawValue);

    QString title() const;
    // Control, Option and the key ("⌃⌥←"), for the eleven layouts bound to hot keys.
    std::optional<QString> defaultShortcutHint() const;

    // All eighteen, in the order every list of them uses.
    static const QList<WindowLayout>& allCases();

    // The target frame on the usable area `in` (the display without panels), given the
    // window's present frame and the space between snapped windows. Unrounded; a gap that
    // leaves no room is ignored.
    QRectF frame(const QRectF& in, const QRectF& current, double gap) const;

    QJsonValue toJson() const { return rawValue(); }
    static std::optional<WindowLayout> fromJson(const QJsonValue& json);

    friend constexpr bool operator==(WindowLayout, WindowLayout) = default;

private:
    QRectF frameWithGap(const QRectF& in, const QRectF& current, double gap) const;

    Case m_case;
};

inline size_t qHash(WindowLayout layout, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(layout.value()), seed);
}
