#pragma once

#include <cstdint>
#include <optional>

// The stored key code (see KeyCodeTable) of a key pressed in one of our windows, so that a
// recorded shortcut names the same physical key the global grab later claims. On X11 the
// event's keycode decides through its unshifted keysym; without one (other platforms, tests)
// Qt's key does.
namespace RecordedKey {

std::optional<std::uint32_t> keyCode(std::uint32_t nativeScanCode, int qtKey);
// Keys that only modify another (Shift, Ctrl, Alt, Super, the lock keys).
bool isModifierKey(int qtKey);

} // namespace RecordedKey
