/*
 * Decides whether something on this desktop can open a given type or file. missingHandler() turns
 * a local URL into a MIME type and asks hasHandler(), which collects desktop ids with listed() and
 * accepts the first that isInstalled() finds as a file. Nothing is kept between calls: the lists
 * are read again each time, so changes to them count at once.
 */
#include "Platform/Apps/DefaultApplications.h"

#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

namespace {

// The desktop ids a list file gives for the type in one of the groups.
QStringList listed(const QString& path, const QStringList& groups, const QString& type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList ids;
    bool inGroup = false;
    // The "=" ends the key, so text/x-c does not match a line for text/x-c++src.
    const QString key = type + QLatin1Char('=');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = groups.contains(line);
        else if (inGroup && line.startsWith(key))
            ids += line.mid(key.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return ids;
}

// A desktop id names applications/<id>, where a dash may also stand for a subfolder.
bool isInstalled(const QString& id, const QStringList& applicationDirs)
{
    for (const QString& dir : applicationDirs) {
        QString relative = id.trimmed();
        for (;;) {
            if (QFileInfo(dir + QLatin1Char('/') + relative).isFile())
                return true;
            const qsizetype dash = relative.indexOf(QLatin1Char('-'));
            if (dash < 0)
                break;
            // Turns one dash per pass, from the left: a-b-c.desktop is tried as it is, then as
            // a/b-c.desktop, then as a/b/c.desktop. Each pass leaves one dash fewer, so the loop
            // ends.
            relative[dash] = QLatin1Char('/');
        }
    }
    return false;
}

} // namespace

namespace DefaultApplications {

bool hasHandler(const QString& mimeType)
{
    const QStringList configDirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QStringList applicationDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QStringList listGroups { QStringLiteral("[Default Applications]"), QStringLiteral("[Added Associations]") };
    const QStringList cacheGroups { QStringLiteral("[MIME Cache]") };

    QStringList types { mimeType };
    const QMimeType known = QMimeDatabase().mimeTypeForName(mimeType);
    // A type the database does not know is still looked up under its own name, only without
    // parents.
    if (known.isValid())
        types += known.allAncestors();
    for (const QString& type : std::as_const(types)) {
        QStringList ids;
        for (const QString& dir : configDirs + applicationDirs)
            ids += listed(dir + QStringLiteral("/mimeapps.list"), listGroups, type);
        for (const QString& dir : applicationDirs)
            ids += listed(dir + QStringLiteral("/mimeinfo.cache"), cacheGroups, type);
        for (const QString& id : std::as_const(ids)) {
            // A list may name an entry whose file is gone, so being listed is not enough.
            if (isInstalled(id, applicationDirs))
                return true;
        }
    }
    return false;
}

std::optional<QString> missingHandler(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // The name's own bytes: a name that is not valid text must not be read as another file's.
    const QByteArray path = LocalFileUrl::path(url);
    const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    struct stat status {};
    // stat() gets the raw bytes and follows links, so a link to a folder is treated as a folder.
    if (::stat(path.constData(), &status) != 0)
        return QStringLiteral("“%1” no longer exists.").arg(name);
    const QMimeDatabase types;
    // A file's type comes from its name alone; its content is not read.
    const QMimeType type = S_ISDIR(status.st_mode) ? types.mimeTypeForName(QStringLiteral("inode/directory"))
                                                   : types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (hasHandler(type.name()))
        return std::nullopt;
    return QStringLiteral("No application is set to open “%1” (%2).")
        .arg(name, type.comment().isEmpty() ? type.name() : type.comment());
}

} // namespace DefaultApplications
