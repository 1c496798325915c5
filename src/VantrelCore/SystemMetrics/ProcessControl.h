#pragma once

#include "VantrelCore/SystemMetrics/ProcessSample.h"
#include "VantrelCore/VantrelError.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <expected>

// Ends a sampled process with the termination signal, under three guards: processes whose
// loss ends the session are never touched, nor is this program, and the signal only goes to
// the very process that was sampled, never to a process that took over its id.
class ProcessControl {
public:
    // Never ended; compared exactly, letter case included, with ProcessSample::name.
    static const QSet<QString>& protectedNames();

    // The session's running window manager, as it names itself (_NET_WM_NAME "Openbox") and, when
    // it says, its process id. Its process is refused like a protected name; the name is compared
    // without regard to case, since window managers capitalise it and their programs do not.
    static void setWindowManager(const QString& name, std::int64_t pid = 0);

    static bool canTerminate(const ProcessSample& process);
    static std::expected<void, VantrelError> terminate(const ProcessSample& process);

    // Names of the display manager that `root`'s systemd starts (the unit's name and its
    // program's name), empty when there is none.
    static QSet<QString> displayManagerNames(const QString& root = QStringLiteral("/"));

    static QString protectionMessage();
    static QString exitedMessage();
    static QString reusedMessage();
};
