#pragma once

#include "Platform/Windows/RunningApplication.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

// A picture of the window the user was working in, as JPEG, to attach to an AI question.
// On X11 the picture is what the screen shows where the window is.
namespace ScreenCapture {

inline constexpr double maxWidth = 1600;
inline constexpr int jpegQuality = 82;
inline constexpr double minCandidateSide = 80;

// One window on screen, front to back, as the capture sees it.
struct WindowInfo {
    std::uint32_t window = 0;
    std::optional<std::int64_t> ownerPid; // none when the window names no process
    int layer = 0;                        // 0 for ordinary windows, above that for docks, panels...
    QRectF frame;
};

// Screen capture needs a connection to the X server.
bool isAvailable();

// The first window of `windows` that belongs to `pid` (a window without an owner belongs to
// nobody, and "nobody" only matches such windows), is an ordinary window and is larger than
// 80 by 80 points.
std::optional<qsizetype> firstCandidate(const QList<WindowInfo>& windows, std::optional<std::int64_t> pid);
// Never enlarged, at most 1600 pixels wide, aspect kept, each side truncated.
QSize scaledSize(QSizeF size);
// Scales and encodes; empty when encoding fails.
QByteArray encode(const QImage& image, QSizeF pointSize);

// Captures the first candidate window of `application`, else the main display, and calls
// `completion` on `context`'s thread with the JPEG bytes, or nothing on any failure.
void frontWindow(const std::optional<RunningApplication>& application, QObject* context,
                 std::function<void(std::optional<QByteArray>)> completion);

} // namespace ScreenCapture
