/*
 * Draws or looks up the picture behind an image URL. `source` builds the URL, and `requestImage`
 * splits it again and picks the maker by kind. Application and file icons go through one cache
 * that never shrinks, while registered bytes are kept up to a limit, so a key has to be registered
 * before its URL is asked for. Both live in one store shared by all instances and guarded by a
 * mutex, as Qt Quick may ask for images on another thread.
 */
#include "VantrelLauncher/Views/IconImageProvider.h"

#include "VantrelLauncher/Views/SymbolTable.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <deque>
#include <functional>

namespace {

constexpr qsizetype keptImageLimit = 64;
constexpr char16_t applicationGlyph = 0xe5c3; // apps
constexpr char16_t fileGlyph = 0xe873;        // description
constexpr char16_t folderGlyph = 0xe2c7;      // folder

// The mutex guards all three containers. `bytesOrder` holds the keys of `bytes`, oldest first, so
// the two must change together.
struct Store {
    QMutex mutex;
    QHash<QString, QImage> icons; // "app:" or "file:" + name or path
    QHash<QString, QByteArray> bytes;
    std::deque<QString> bytesOrder;
};

Store& store()
{
    // Built on first use; the language makes that initialisation safe between threads.
    static Store s;
    return s;
}

QImage render(const QIcon& icon, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!icon.isNull()) {
        // Themes often hold an application's icon at 48 pixels only; it is scaled up to fill.
        const QPixmap best = icon.pixmap(icon.actualSize(QSize(pixels, pixels)));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, pixels, pixels), best);
    }
    return image;
}

// The first name the theme has wins, so callers list names from specific to general. A null icon
// means none was found.
QIcon themeIcon(const QStringList& names)
{
    for (const QString& name : names) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return {};
}

// Drawn when no icon theme has a picture: a plain tile with a glyph of the symbol font.
QImage placeholder(char16_t glyph, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(58, 60, 68));
    // At 128 pixels the inset is 10.24, leaving a tile 107.52 wide, and the glyph is 70 pixels
    // high.
    const qreal inset = pixels * 0.08;
    painter.drawRoundedRect(QRectF(inset, inset, pixels - 2 * inset, pixels - 2 * inset), pixels * 0.22, pixels * 0.22);
    QFont font(SymbolTable::fontFamily());
    font.setPixelSize(int(pixels * 0.55));
    painter.setFont(font);
    painter.setPen(QColor(200, 202, 210));
    painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, QString(QChar(glyph)));
    return image;
}

// The lock is not held while `make` runs, so slow drawing does not block other threads. Two
// threads may therefore make the same icon at once; the later insert replaces the earlier.
QImage cached(const QString& key, const std::function<QImage()>& make)
{
    Store& s = store();
    {
        QMutexLocker lock(&s.mutex);
        if (const auto it = s.icons.constFind(key); it != s.icons.constEnd())
            return *it;
    }
    const QImage image = make();
    QMutexLocker lock(&s.mutex);
    s.icons.insert(key, image);
    return image;
}

} // namespace

IconImageProvider::IconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString IconImageProvider::source(const QString& kind, const QString& value)
{
    // The encoding turns a slash in the value into %2F, so the first plain slash ends the kind.
    return QStringLiteral("image://vantrel/") + kind + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString IconImageProvider::registerBytes(const QByteArray& bytes)
{
    // The key is a hash of the content, so the same picture registered twice takes one place.
    // Registering it again does not make it newer.
    const QString key = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    if (!s.bytes.contains(key)) {
        s.bytes.insert(key, bytes);
        s.bytesOrder.push_back(key);
        // The 65th different image pushes out the first.
        while (qsizetype(s.bytesOrder.size()) > keptImageLimit) {
            s.bytes.remove(s.bytesOrder.front());
            s.bytesOrder.pop_front();
        }
    }
    return key;
}

QImage IconImageProvider::fileIcon(const QString& path)
{
    return cached(QStringLiteral("file:") + path, [&] {
        const QFileInfo info(path);
        QStringList names;
        if (info.isDir()) {
            names << QStringLiteral("folder");
        } else {
            static const QMimeDatabase mimes;
            const QMimeType type = mimes.mimeTypeForFile(info);
            names << type.iconName() << type.genericIconName();
        }
        names << QStringLiteral("text-x-generic") << QStringLiteral("unknown");
        const QIcon icon = themeIcon(names);
        return icon.isNull() ? placeholder(info.isDir() ? folderGlyph : fileGlyph, iconPixels) : render(icon, iconPixels);
    });
}

QImage IconImageProvider::appIcon(const QString& icon)
{
    return cached(QStringLiteral("app:") + icon, [&] {
        // Only an absolute path that exists is loaded as a file; other text is tried as a theme
        // name.
        if (QFileInfo(icon).isAbsolute() && QFileInfo::exists(icon))
            return render(QIcon(icon), iconPixels);
        const QIcon found = themeIcon({ icon, QStringLiteral("application-x-executable"), QStringLiteral("system-run") });
        return found.isNull() ? placeholder(applicationGlyph, iconPixels) : render(found, iconPixels);
    });
}

qsizetype IconImageProvider::cachedIconCount()
{
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    return s.icons.size();
}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // Without a slash `left(-1)` gives the whole id as the kind, and the value is empty.
    const qsizetype slash = id.indexOf(u'/');
    const QString kind = id.left(slash);
    const QString value = slash < 0 ? QString() : QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    QImage image;
    if (kind == QLatin1String("app")) {
        image = appIcon(value);
    } else if (kind == QLatin1String("file")) {
        image = fileIcon(value);
    } else if (kind == QLatin1String("symbol")) {
        // For "#ff8800/name" the split is at 7: the colour comes before it, the icon name after.
        const qsizetype split = value.indexOf(u'/');
        const QColor color(value.left(split));
        const int pixels = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : 64;
        image = render(themeIcon({ value.mid(split + 1) }), pixels);
        QPainter painter(&image);
        // SourceIn keeps the icon's opacity and replaces its colours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color.isValid() ? color : QColor(Qt::white));
    } else if (kind == QLatin1String("bytes")) {
        Store& s = store();
        QByteArray bytes;
        {
            QMutexLocker lock(&s.mutex);
            // A key that was dropped or never registered gives empty bytes, and the image stays
            // null.
            bytes = s.bytes.value(value);
        }
        image.loadFromData(bytes);
    }
    // Taken before the scaling below, so for `bytes` this is the picture's own size.
    if (size)
        *size = image.size();
    // Scaled to cover the request, not to fit in it: 200 × 100 asked for at 50 × 50 becomes 100 ×
    // 50.
    if (!image.isNull() && requestedSize.isValid() && requestedSize != image.size() && kind == QLatin1String("bytes"))
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}
