#pragma once

#include "LauncherCore/Preferences/AccentChoice.h"
#include "LauncherCore/Preferences/Shortcut.h"
#include "LauncherCore/Storage/Setting.h"

#include <climits>

// The program-wide settings: global shortcuts, look, tray icon, first start and the microphone
// level kept while it is muted.
namespace GeneralSettings {
inline const Setting<Shortcut> launcherShortcut { QStringLiteral("launcherShortcut"), always(Shortcut { 49, Shortcut::option }) };
inline const Setting<Shortcut> aiShortcut { QStringLiteral("aiShortcut"), always(Shortcut { 49, Shortcut::option | Shortcut::shift }) };
inline const Setting<Shortcut> clipboardShortcut { QStringLiteral("clipboardShortcut"), always(Shortcut { 9, Shortcut::command | Shortcut::shift }) };
inline const Setting<Shortcut> noteShortcut { QStringLiteral("noteShortcut"), always(Shortcut { 45, Shortcut::option | Shortcut::shift }) };
inline const Setting<AccentChoice> accent { QStringLiteral("accent"), always(AccentChoice(AccentChoice::blue)) };
inline const Setting<bool> showMenuBarIcon { QStringLiteral("showMenuBarIcon"), always(true) };
inline const Setting<bool> hasOnboarded { QStringLiteral("hasOnboarded"), always(false) };
// The onboarding the user finished; a newer one is shown again.
inline const Setting<int> onboardingVersion { QStringLiteral("onboardingVersion"), always(0), {}, clampedTo(0, INT_MAX), SettingReads::fromFile };
// Saved by muting the microphone, restored by unmuting it; the sound server takes 0-100.
inline const Setting<int> lastInputVolume { QStringLiteral("lastInputVolume"), always(0), {}, clampedTo(0, 100), SettingReads::fromFile };
} // namespace GeneralSettings
