#pragma once

#include "Platform/HotKeys/KeyGrabber.h"

#include <QList>

// A grabber that cannot have the combinations another program holds, and has every other.
class HeldKeysGrabber : public KeyGrabber {
public:
    explicit HeldKeysGrabber(QList<Shortcut> held)
        : m_held(std::move(held))
    {
    }
    std::expected<void, HotKeyError> grab(std::uint32_t, const Shortcut& shortcut) override
    {
        if (m_held.contains(shortcut))
            return std::unexpected(HotKeyError { HotKeyError::Kind::taken });
        return {};
    }
    void ungrab(std::uint32_t) override { }

private:
    QList<Shortcut> m_held;
};
