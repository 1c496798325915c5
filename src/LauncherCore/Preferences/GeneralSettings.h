#pragma once

#include "LauncherCore/Preferences/AccentChoice.h"
#include "LauncherCore/Preferences/Shortcut.h"
#include "LauncherCore/Storage/Setting.h"

// The program-wide settings: global shortcuts, look, tray icon and first start.
namespace GeneralSettings {
inline const Setting<Shortcut> launcherShortcut { QStringLiteral("launcherShortcut"), always(Shortcut { 49, Shortcut::option }) };
inline const Setting<Shortcut> aiShortcut { QStringLiteral("aiShortcut"), always(Shortcut { 49, Shortcut::option | Shortcut::shift }) };
inline const Setting<Shortcut> clipboardShortcut { QStringLiteral("clipboardShortcut"), always(Shortcut { 9, Shortcut::command | Shortcut::shift }) };
inline const Setting<Shortcut> noteShortcut { QStringLiteral("noteShortcut"), always(Shortcut { 45, Shortcut::option | Shortcut::shift }) };
inline const Setting<AccentChoice> accent { QStringLiteral("accent"), always(AccentChoice(AccentChoice::blue)) };
inline const Setting<bool> showMenuBarIcon { QStringLiteral("showMenuBarIcon"), always(true) };
inline const Setting<bool> hasOnboarded { QStringLiteral("hasOnboarded"), always(false) };
} // namespace GeneralSettings
