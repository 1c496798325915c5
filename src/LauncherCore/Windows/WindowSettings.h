#pragma once

#include "LauncherCore/Storage/Setting.h"

// The window-layout shortcuts' settings.
namespace WindowSettings {
inline const Setting<bool> shortcutsEnabled { QStringLiteral("windowShortcutsEnabled"), always(true) };
// Points between snapped windows.
inline const Setting<double> gap { QStringLiteral("windowGap"), always(0.0) };
} // namespace WindowSettings
