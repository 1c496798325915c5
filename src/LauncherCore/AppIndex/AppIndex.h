#pragma once

#include "LauncherCore/AppIndex/DesktopEntry.h"
#include "LauncherCore/AppIndex/InstalledApp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Finds the installed applications: the desktop entries under the "applications" folders of the
// XDG data folders. Stateless; a scan reads the file system afresh and may run on any thread.
class AppIndex {
public:
    // What decides which entries show: the message locale, the current desktops and the PATH
    // that TryExec programs are looked up in.
    struct Environment {
        QString locale;              // "de_DE.UTF-8" style
        QStringList currentDesktops; // $XDG_CURRENT_DESKTOP, split at ':'
        QStringList executablePaths; // $PATH, split at ':'

        static Environment current();
    };

    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications, then the Flatpak and Snap
    // export folders that exist and are not listed yet. Built anew on every call.
    static QStringList searchRoots();

    // The applications in `roots` (searched with their subfolders), sorted by name. When two roots
    // hold the same desktop-file id, the earlier root's entry decides. Never fails.
    static QList<InstalledApp> scan(const QStringList& roots);
    static QList<InstalledApp> scan(const QStringList& roots, const Environment& environment);

    // One desktop file: an app when it is a valid application entry that this desktop shows.
    static std::optional<InstalledApp> read(const QString& path, const QString& desktopFileID,
                                            const Environment& environment);
    static std::optional<InstalledApp> fromEntry(const QString& path, const DesktopEntry& entry,
                                                 const QString& desktopFileID, const Environment& environment);
};
