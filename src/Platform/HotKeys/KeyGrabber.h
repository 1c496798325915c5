#pragma once

#include "LauncherCore/Preferences/Shortcut.h"
#include "Platform/HotKeys/HotKeyError.h"

#include <cstdint>
#include <expected>
#include <functional>

// Claims key combinations for the whole session and reports their presses. HotKeyCenter owns
// one; tests may hand it another.
class KeyGrabber {
public:
    virtual ~KeyGrabber() = default;
    virtual std::expected<void, HotKeyError> grab(std::uint32_t id, const Shortcut& shortcut) = 0;
    virtual void ungrab(std::uint32_t id) = 0;

    // Called (from the event loop) once per physical press; auto-repeats are not reported.
    std::function<void(std::uint32_t id)> onPressed;
};
