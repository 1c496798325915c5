#include "LauncherCore/Clipboard/ClipboardSettings.h"

#include "LauncherCore/Clipboard/ClipboardRecorder.h"

namespace ClipboardSettings {

QStringList defaultIgnoredApps()
{
    // The macOS identifiers stay so a settings file carried over keeps meaning the same; the
    // Linux password managers follow.
    QStringList ids { QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.1password.1password"),
                      QStringLiteral("com.bitwarden.desktop"), QStringLiteral("com.apple.keychainaccess"),
                      QStringLiteral("com.apple.Passwords") };
    for (const QString& id : ClipboardRecorder::linuxPasswordManagers())
        if (!ids.contains(id))
            ids.append(id);
    return ids;
}

} // namespace ClipboardSettings
