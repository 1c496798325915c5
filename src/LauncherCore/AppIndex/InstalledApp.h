#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One installed application: a desktop entry that the current desktop shows. The first three
// fields are what the launcher lists and matches; the rest is what starting it needs.
struct InstalledApp {
    QString name;
    // The .desktop file.
    QUrl url;
    // The desktop-file id without ".desktop" ("org.gnome.Calculator"), standing in for a bundle id.
    std::optional<QString> bundleID;

    QString genericName;
    QStringList keywords;
    // An icon-theme name or an absolute image path, as the entry gives it.
    QString icon;
    // The command line with its field codes (%f, %U, ...), as the entry gives it.
    QString exec;
    bool terminal = false;
    bool dbusActivatable = false;
    // The entry's "Path": the working folder to start it in; empty for none.
    QString workingDirectory;

    // Identity: the path of the .desktop file.
    QString id() const { return url.toLocalFile(); }

    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

size_t qHash(const InstalledApp& app, size_t seed = 0);
