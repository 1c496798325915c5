/*
 * Captures the desktop session once and answers questions about it from that copy. `current` reads
 * the environment variables a single time, but stores the tool search and the volume trash lookup
 * as functions, so these run afresh whenever they are called.
 */
#include "Platform/System/SystemEnvironment.h"

#include "Platform/System/TrashCan.h"

#include <QStandardPaths>

SystemEnvironment SystemEnvironment::current()
{
    SystemEnvironment environment;
    // "ubuntu:GNOME" gives UBUNTU and GNOME. The names must be upper case, because `isDesktop` and
    // `isGnomeLike` compare exactly.
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        environment.desktops.append(name.trimmed().toUpper());
    environment.x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    environment.findTool = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    environment.homeTrash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Trash");
    environment.volumeTrashes = &TrashCan::volumeTrashes;
    environment.sessionId = qEnvironmentVariable("XDG_SESSION_ID", QStringLiteral("auto"));
    return environment;
}

bool SystemEnvironment::isGnomeLike() const
{
    static const QStringList gnomeFamily { QStringLiteral("GNOME"), QStringLiteral("UNITY"),
        QStringLiteral("BUDGIE"), QStringLiteral("UBUNTU") };
    for (const QString& name : gnomeFamily)
        if (desktops.contains(name))
            return true;
    return false;
}

QString SystemEnvironment::firstTool(const QStringList& names) const
{
    // The order of `names` is the order of preference; the search stops at the first hit.
    for (const QString& name : names)
        if (QString path = tool(name); !path.isEmpty())
            return path;
    return {};
}
