#pragma once

#include "LauncherCore/Scripts/ScriptError.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>

// A run still going after this long is asked to stop (SIGTERM to its process group) ...
inline constexpr std::chrono::milliseconds scriptTimeLimit { std::chrono::seconds(30) };
// ... and killed (SIGKILL to the group) when it is still there this long after the request.
inline constexpr std::chrono::milliseconds scriptStopGrace { std::chrono::seconds(2) };
// Output beyond this many bytes is read and dropped; the kept text says it was cut.
inline constexpr qsizetype scriptOutputLimit = 1 << 20;

struct ScriptRunLimits {
    std::chrono::milliseconds timeLimit = scriptTimeLimit;
    std::chrono::milliseconds stopGrace = scriptStopGrace;
    qsizetype outputLimit = scriptOutputLimit;
};

using ScriptResult = std::expected<QString, ScriptError>;

// Runs one program with an argument list (never through a shell) in its own process group, with
// standard output and standard error merged, and blocks until it has exited. For worker threads.
class ScriptProcess {
public:
    static ScriptResult run(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                            const ScriptRunLimits& limits, const std::function<bool()>& isCanceled = {});

    // Appended to output that went over the limit.
    static QString cutMarker();
};
