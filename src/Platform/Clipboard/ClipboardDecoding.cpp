/*
 * Turns raw clipboard bytes into file URLs or PNG images, with no state between calls; input that
 * cannot be used yields an empty list or nothing.
 */
#include "Platform/Clipboard/ClipboardDecoding.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace ClipboardDecoding {

// text/uri-list: one URL per line, lines starting with '#' are comments (RFC 2483).
QList<QUrl> localFiles(const QByteArray& uriList)
{
    QList<QUrl> files;
    for (const QByteArray& rawLine : uriList.split('\n')) {
        // Splitting at the newline leaves the carriage return of a CRLF ending on the line;
        // trimming removes it before the strict URL parse.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    return files;
}

std::optional<ClipboardImage> pngImage(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    // The size comes from the reader without decoding the pixels, and the original bytes are
    // passed on without encoding them again.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return std::nullopt;
    return ClipboardImage { png, size };
}

std::optional<ClipboardImage> convertedImage(const QByteArray& encoded)
{
    // No format is named, so Qt works it out from the data itself.
    const QImage image = QImage::fromData(encoded);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return ClipboardImage { png, image.size() };
}

} // namespace ClipboardDecoding
