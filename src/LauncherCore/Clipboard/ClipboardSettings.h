#pragma once

#include "LauncherCore/Clipboard/ClipboardRetention.h"
#include "LauncherCore/Storage/Setting.h"

// The clipboard history's settings.
namespace ClipboardSettings {
// Password managers, whose copies are never recorded unless the user takes them off the list.
QStringList defaultIgnoredApps();

inline const Setting<bool> enabled { QStringLiteral("clipboardEnabled"), always(true) };
inline const Setting<ClipboardRetention> retention { QStringLiteral("clipboardRetention"), always(ClipboardRetention(ClipboardRetention::forever)) };
inline const Setting<QStringList> ignoredApps { QStringLiteral("clipboardIgnoredApps"), defaultIgnoredApps };
} // namespace ClipboardSettings
