#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>

// What the system layer talks to: the two message buses, the running desktop and where tools are
// found. Tests point the buses at mock services and the tool search at a folder of their own.
struct SystemEnvironment {
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    QDBusConnection systemBus = QDBusConnection::systemBus();
    // $XDG_CURRENT_DESKTOP split at ':' and upper-cased ("GNOME", "KDE", "XFCE"...).
    QStringList desktops;
    bool x11 = false;
    // Full path of a tool, or empty when it is not installed.
    std::function<QString(const QString& name)> findTool;
    // Home trash ($XDG_DATA_HOME/Trash), and the user's trash folders on other volumes.
    QString homeTrash;
    std::function<QStringList()> volumeTrashes;
    // The login session to lock or end ($XDG_SESSION_ID, else logind's "auto").
    QString sessionId;

    static SystemEnvironment current();

    bool isDesktop(const QString& name) const { return desktops.contains(name.toUpper()); }
    bool isGnomeLike() const;
    QString tool(const QString& name) const { return findTool ? findTool(name) : QString(); }
    // The first of `names` that is installed, or empty.
    QString firstTool(const QStringList& names) const;
};
