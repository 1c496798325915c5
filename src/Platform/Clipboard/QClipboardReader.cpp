/*
 * Answers clipboard reads directly from the QMimeData that Qt hands out, checking a value's size
 * against the caller's cap once it is in memory. A missing clipboard or missing mime data becomes
 * `unavailable`, an oversized value `tooLarge`, and absent content an empty result, so a caller
 * can tell the three apart. Between calls the object keeps no content, just a counter driven by
 * Qt's signal.
 */
#include "Platform/Clipboard/QClipboardReader.h"

#include "Platform/Clipboard/ClipboardDecoding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace ClipboardDecoding;

namespace {

const QString uriListType = QStringLiteral("text/uri-list");
const QString pngType = QStringLiteral("image/png");

std::expected<QByteArray, ClipboardReadError> bounded(QByteArray bytes, qsizetype maxBytes)
{
    if (bytes.size() > maxBytes)
        return std::unexpected(ClipboardReadError::tooLarge);
    return bytes;
}

} // namespace

QClipboardReader::QClipboardReader(QObject* parent) : QObject(parent)
{
    // Without a clipboard the count stays at 0. Passing `this` as the context ends the connection
    // with the object, so the lambda can't touch a counter that is gone.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
}

const QMimeData* QClipboardReader::mimeData() const
{
    // Fetched anew for each call: the clipboard owns the mime data and may replace it when the
    // selection changes, so the pointer must not be kept.
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

std::expected<QStringList, ClipboardReadError> QClipboardReader::types()
{
    const QMimeData* data = mimeData();
    if (!data)
        return std::unexpected(ClipboardReadError::unavailable);
    return data->formats();
}

std::expected<QByteArray, ClipboardReadError> QClipboardReader::data(const QString& type, qsizetype maxBytes)
{
    const QMimeData* data = mimeData();
    if (!data)
        return std::unexpected(ClipboardReadError::unavailable);
    return bounded(data->data(type), maxBytes);
}

std::expected<QList<QUrl>, ClipboardReadError> QClipboardReader::fileURLs(qsizetype maxBytes)
{
    // An item without this type gives empty bytes rather than an error, so localFiles then gets an
    // empty list to parse.
    auto list = data(uriListType, maxBytes);
    if (!list)
        return std::unexpected(list.error());
    return localFiles(*list);
}

std::expected<std::optional<ClipboardImage>, ClipboardReadError> QClipboardReader::image(qsizetype maxBytes)
{
    const QMimeData* mime = mimeData();
    if (!mime)
        return std::unexpected(ClipboardReadError::unavailable);
    const QStringList formats = mime->formats();
    // PNG is stored as it came; other encodings are decoded once and written as PNG.
    if (formats.contains(pngType)) {
        auto png = bounded(mime->data(pngType), maxBytes);
        if (!png)
            return std::unexpected(png.error());
        if (auto image = pngImage(*png))
            return image;
    }
    for (const QString& format : formats) {
        if (!format.startsWith(u"image/") || format == pngType)
            continue;
        // The first encoding over the cap ends the search with `tooLarge`, even if a later format
        // would have fitted.
        auto encoded = bounded(mime->data(format), maxBytes);
        if (!encoded)
            return std::unexpected(encoded.error());
        if (auto image = convertedImage(*encoded))
            return image;
    }
    return std::optional<ClipboardImage>();
}

std::expected<std::optional<QString>, ClipboardReadError> QClipboardReader::text(qsizetype maxBytes)
{
    const QMimeData* mime = mimeData();
    if (!mime)
        return std::unexpected(ClipboardReadError::unavailable);
    if (!mime->hasText())
        return std::optional<QString>();
    const QString text = mime->text();
    // Measured as UTF-16, two bytes a unit: 5 letters count as 10 bytes and fail a cap of 8.
    if (text.size() * qsizetype(sizeof(QChar)) > maxBytes)
        return std::unexpected(ClipboardReadError::tooLarge);
    if (text.isEmpty())
        return std::optional<QString>();
    return std::optional<QString>(text);
}
