#pragma once

#include <QString>

// Why a global shortcut could not be registered.
struct HotKeyError {
    enum class Kind {
        unavailable, // no X11 display
        unknownKey,  // the key is not on the current keyboard layout
        taken,       // another program (often the window manager) grabbed the combination
    };
    Kind kind;

    QString description() const
    {
        switch (kind) {
        case Kind::unavailable:
            return QStringLiteral("Global shortcuts need an X11 session.");
        case Kind::unknownKey:
            return QStringLiteral("This key is not on the current keyboard layout.");
        case Kind::taken:
            return QStringLiteral("Another program already uses this shortcut.");
        }
        return {};
    }
    bool operator==(const HotKeyError&) const = default;
};
