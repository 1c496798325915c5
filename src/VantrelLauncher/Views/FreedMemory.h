#pragma once

#include <chrono>

class QQmlEngine;
class QQuickWindow;

// Giving memory back once a big view (a long chat, the settings window) has closed. Without it
// the process keeps the peak of whatever it last showed: the engine keeps the view's garbage and
// compiled components, and the C library keeps freed pages for later.
namespace FreedMemory {

// How long a closed view stays built, so that closing and opening it again right away costs
// nothing; after that it is let go.
inline constexpr std::chrono::seconds closedViewLifetime { 10 };

// On the next turn of the event loop, once the views let go have been deleted: collects the
// engine's garbage, drops compiled components nothing uses any more, and returns the heap's free
// pages to the system. A view let go from a window that stays (hidden) leaves its drawing in the
// window's scene until the window next draws; give that window as `hiddenWindow` and it draws
// once off screen. Call it on the GUI thread after letting a view go.
void handBack(QQmlEngine* engine, QQuickWindow* hiddenWindow = nullptr);

} // namespace FreedMemory
