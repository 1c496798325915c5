/*
 * Builds the two kinds of script failure and words them: a failed launch gets a fixed sentence
 * plus any reason, while a non-zero exit shows the script's own output, or the status number when
 * that is empty.
 */
#include "LauncherCore/Scripts/ScriptError.h"

ScriptError ScriptError::exited(int status, QString output)
{
    return ScriptError { Kind::nonZeroExit, status, std::move(output) };
}

ScriptError ScriptError::launchFailure(QString reason)
{
    return ScriptError { Kind::launchFailed, -1, std::move(reason) };
}

QString ScriptError::description() const
{
    if (kind == Kind::launchFailed)
        return output.isEmpty() ? QStringLiteral("The script could not be started.")
                                : QStringLiteral("The script could not be started: %1").arg(output);
    if (!output.isEmpty())
        return output;
    return QStringLiteral("Script exited with status %1.").arg(status);
}
