/*
 * Builds the data paths below the user's generic data location, creating folders as they are asked
 * for; file() makes sure of the root folder but does not create the file.
 */
#include "LauncherCore/Storage/LauncherPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace LauncherPaths {

QString root()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString path = base + QStringLiteral("/Vantrel Launcher");
    QDir().mkpath(path);
    return path;
}

QString clipboardImages()
{
    const QString path = root() + QStringLiteral("/Clipboard Images");
    QDir().mkpath(path);
    return path;
}

QString file(const QString& name)
{
    return root() + QLatin1Char('/') + name;
}

} // namespace LauncherPaths
