#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include <QFile>
#include <QString>

namespace LocalFileUrl {

QUrl fromPath(const QByteArray& path)
{
    const QString text = QFile::decodeName(path);
    if (QFile::encodeName(text) == path)
        return QUrl::fromLocalFile(text);
    // Percent-encoded bytes that are not UTF-8 stay as they are inside a URL.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

QByteArray path(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

bool isText(const QUrl& url)
{
    return QFile::encodeName(url.toLocalFile()) == path(url);
}

} // namespace LocalFileUrl
