#pragma once

#include "LauncherCore/Scripts/ScriptCommand.h"
#include "LauncherCore/Storage/Setting.h"

// The script commands' settings.
namespace ScriptSettings {
// An empty folder would mean the working directory: it reads as the default, like an absent one.
inline const Setting<QString> folder { QStringLiteral("scriptsFolder"), [] { return ScriptCommand::defaultFolder(); },
                                       [](const QString& folder) { return folder.isEmpty(); } };
} // namespace ScriptSettings
