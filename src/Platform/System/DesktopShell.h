#pragma once

#include "Platform/System/SystemActionError.h"
#include "Platform/System/SystemEnvironment.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <optional>

// The parts of the desktop that the file manager and the panel draw: whether the desktop shows
// file icons, and restarting the running file manager or panel. Only programs this layer knows
// how to restart are offered, and only the user's own running copies are touched.
// Everything here reads /proc or runs tools and blocks: call it off the GUI thread.
class DesktopShell {
public:
    using Error = SystemActionError;

    // A running program of the user's, as found in /proc.
    struct Program {
        qint64 pid = 0;
        QString name;          // the process name ("xfce4-panel")
        QStringList arguments; // its command line, the program first

        bool operator==(const Program&) const = default;
    };

    struct State {
        bool desktopIcons = false; // the desktop's icons can be shown and hidden
        std::optional<Program> fileManager;
        std::optional<Program> panel;

        bool operator==(const State&) const = default;
    };

    // How long a program asked to quit may take before it is started again regardless.
    static constexpr std::chrono::milliseconds quitTimeout { 3000 };

    // `procRoot` is where running processes are listed (tests point it elsewhere).
    explicit DesktopShell(SystemEnvironment environment, QString procRoot = QStringLiteral("/proc"));

    State read() const;

    // Flips whether the desktop shows its icons; returns the new value (true = shown).
    std::expected<bool, Error> toggleDesktopIcons() const;
    // Restarts the program found by `read()`, by its own restart command where it has one, else by
    // asking it to quit and starting it again with the same command line.
    std::expected<void, Error> restart(const Program& program) const;

    // What the desktop needs for each, as the user is told when it is missing.
    static QString desktopIconsRequirement();
    static QString fileManagerRequirement();
    static QString panelRequirement();

private:
    QList<Program> running() const;
    bool isRunning(qint64 pid) const;

    SystemEnvironment m_environment;
    QString m_procRoot;
};
