/*
 * Ties the list file quicklinks.json to the built-in quicklinks, handed over as a callable.
 */
#pragma once

#include "LauncherCore/Quicklinks/Quicklink.h"
#include "LauncherCore/Storage/Setting.h"

// The quicklinks' settings.
namespace QuicklinkSettings {
inline const ListFile<Quicklink> quicklinks { QStringLiteral("quicklinks.json"), [] { return Quicklink::defaults(); } };
} // namespace QuicklinkSettings
