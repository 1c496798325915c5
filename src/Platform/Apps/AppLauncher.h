#pragma once

#include "LauncherCore/AppIndex/InstalledApp.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

// Starts applications from their desktop entries: D-Bus activatable entries through
// org.freedesktop.Application.Activate (falling back to their Exec line when the activation
// fails), the rest by running the Exec line's program with its field codes expanded, inside the
// user's terminal emulator when the entry asks for one. Never through a shell.
class AppLauncher {
public:
    struct Environment {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QStringList executablePaths; // $PATH, split at ':'
        QString terminal;            // $TERMINAL, when set

        static Environment current();
    };

    using Result = std::expected<void, QString>;
    using Done = std::function<void(const Result&)>;

    explicit AppLauncher(Environment environment = Environment::current());

    // The argument list of the entry's Exec line: quoting undone, "%f %F %u %U" replaced by the
    // given files or URLs (or dropped), "%i" by "--icon <Icon>", "%c" by the name, "%k" by the
    // entry's path, "%%" by "%", deprecated codes dropped. An error for a line that cannot be
    // read (an unclosed quote, an unknown field code, nothing left to run).
    static std::expected<QStringList, QString> commandLine(const InstalledApp& app, const QList<QUrl>& files = {});

    // The argument list that runs `command` in the user's terminal emulator; nothing when no
    // terminal emulator is installed.
    std::optional<QStringList> terminalCommand(const QStringList& command) const;

    // Starts the application; `done` (optional) learns how it went, on `context`'s thread.
    void launch(const InstalledApp& app, QObject* context = nullptr, Done done = {});

    // The object path a D-Bus activatable application is reached at ("/org/gnome/Maps").
    static QString objectPath(const QString& desktopFileID);

private:
    Result execute(const InstalledApp& app) const;
    QString findExecutable(const QString& name) const;

    Environment m_environment;
};
