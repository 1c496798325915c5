#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

// An application with a window on screen, as the desktop knows it: what the rest of the
// program calls "the frontmost application" or "the previous application".
struct RunningApplication {
    QString applicationId;   // desktop-file id (org.keepassxc.KeePassXC), else the WM_CLASS class
    QString name;            // what the user reads ("Firefox"); may be empty
    std::int64_t pid = 0;    // 0 when the window does not say
    std::uint32_t window = 0; // the window that was active, which activation brings back
    QByteArray windowClass;   // WM_CLASS class, e.g. to tell terminal emulators
    QByteArray windowInstance; // WM_CLASS instance

    bool isCurrentProcess() const;
    bool isTerminalEmulator() const;
    bool operator==(const RunningApplication&) const = default;
};

Q_DECLARE_METATYPE(RunningApplication)
