#pragma once

#include <QDBusConnection>

#include <optional>

// Whether the user asked the desktop for less animation, as the desktop portal reports it: the
// portal's own reduced-motion setting, else GNOME's "enable-animations" switch that the portal
// passes on. Blocks (bounded by a time-out): call it off the GUI thread.
namespace MotionPreference {

// True when motion should be reduced, false when animation is welcome; none without a portal
// or without either setting.
std::optional<bool> portalPrefersReducedMotion(const QDBusConnection& sessionBus = QDBusConnection::sessionBus());

} // namespace MotionPreference
