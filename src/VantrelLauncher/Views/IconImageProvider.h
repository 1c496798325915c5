#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

// Pictures the launcher's views draw that are not files of their own, served to QML as
// "image://vantrel/<kind>/<percent-encoded value>" (see `source`):
//   app      an application's icon: a theme icon name or an image path (a desktop entry's Icon)
//   file     the icon of a file's type from the icon theme (folders get the folder icon)
//   symbol   a theme icon drawn in one colour, "<#rrggbb>/<name>", for symbols the glyph font lacks
//   bytes    an image held in memory, registered with `registerBytes` (chat attachments)
// Application and file icons are made once per name or path and kept for the life of the process.
class IconImageProvider : public QQuickImageProvider {
public:
    static constexpr int iconPixels = 128; // drawn at 64 points on a display of scale 2

    IconImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The image URL of a picture.
    static QString source(const QString& kind, const QString& value);
    // Keeps image bytes so that `source("bytes", key)` can show them; answers the key. The most
    // recent images are kept, the oldest dropped.
    static QString registerBytes(const QByteArray& bytes);

    // The icon the workspace shows for the file at this path, cached by path.
    static QImage fileIcon(const QString& path);
    // An application's icon by theme name or image path; the generic application icon otherwise.
    static QImage appIcon(const QString& icon);
    // How many application and file icons are cached.
    static qsizetype cachedIconCount();
};
