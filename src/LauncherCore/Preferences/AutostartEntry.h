#pragma once

#include <QString>
#include <QStringList>

#include <expected>

// The login item on Linux: an XDG autostart entry, "~/.config/autostart/com.vantrel.launcher.desktop",
// whose command carries --login-item so the program can tell a login launch.
namespace AutostartEntry {

inline constexpr auto loginItemFlag = "--login-item";

QString path();
// The entry exists and the desktop has not switched it off (Hidden, X-GNOME-Autostart-enabled).
bool isEnabled();
// The entry's text for starting `executable` with the login-item flag.
QString contents(const QString& executable);
// Writes (only when its text differs) or removes the entry.
std::expected<void, QString> setEnabled(bool enabled, const QString& executable);

// An Exec line value for an argument list, quoted as desktop entries require.
QString execLine(const QStringList& arguments);

} // namespace AutostartEntry
