#pragma once

#include "Platform/System/SystemActionError.h"
#include "Platform/System/SystemEnvironment.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The desktop's own settings that commands read and flip: the dark colour scheme, whether the
// file manager shows hidden files, and which settings and emoji-picker programs it has.
// GNOME-family desktops go through gsettings, KDE through its config tools, Xfce through xfconf.
// Reads and writes run tools and block: use them off the GUI thread.
class DesktopSettings {
public:
    explicit DesktopSettings(SystemEnvironment environment);

    bool hasDarkMode() const;
    std::optional<bool> darkMode() const;
    std::expected<void, SystemActionError> setDarkMode(bool dark) const;

    bool hasHiddenFilesSetting() const;
    // Flips the setting and returns the new value (true = hidden files shown).
    std::expected<bool, SystemActionError> toggleHiddenFiles() const;

    // The desktop's settings program and emoji picker, empty when it has none.
    QString settingsProgram() const;
    QString emojiPicker() const;

private:
    enum class Family { gnome, kde, xfce, cinnamon, mate, other };
    Family family() const;
    std::optional<QString> gsettingsGet(const QString& schema, const QString& key) const;
    std::expected<void, SystemActionError> gsettingsSet(const QString& schema, const QString& key, const QString& value) const;
    std::optional<QString> xfconfGet(const QString& channel, const QString& property) const;

    SystemEnvironment m_environment;
};
