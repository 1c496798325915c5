#pragma once

#include <QString>

// Why a script run failed: it could not be started, or it ended with a non-zero status.
struct ScriptError {
    enum class Kind { launchFailed, nonZeroExit };

    Kind kind = Kind::nonZeroExit;
    // The termination status; for a run ended by a signal, the signal number (15 for a terminate request).
    int status = 0;
    // The run's combined output, trimmed; for a failed launch, the system's reason.
    QString output;

    static ScriptError exited(int status, QString output);
    static ScriptError launchFailure(QString reason);

    QString description() const;

    friend bool operator==(const ScriptError&, const ScriptError&) = default;
};
