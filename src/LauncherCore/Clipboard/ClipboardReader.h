#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <expected>
#include <optional>

// Why a read of the clipboard gave nothing usable. A failed read is never taken for an empty clipboard.
enum class ClipboardReadError {
    unavailable, // no clipboard, or its owner did not answer
    tooLarge,    // the content is above the size the caller allows
};

// An image from the clipboard, already encoded as PNG.
struct ClipboardImage {
    QByteArray png;
    QSize size;
};

// What the clipboard history needs of the system clipboard, read in stages so the cheap checks
// (change count, formats) come before any content is transferred. Each content read takes the
// largest number of bytes the caller accepts.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;

    // Rises with every change of the clipboard.
    virtual std::uint64_t changeCount() const = 0;
    virtual std::expected<QStringList, ClipboardReadError> types() = 0;
    virtual std::expected<QByteArray, ClipboardReadError> data(const QString& type, qsizetype maxBytes) = 0;
    // The local files among the copied URLs, in order.
    virtual std::expected<QList<QUrl>, ClipboardReadError> fileURLs(qsizetype maxBytes) = 0;
    // Nothing when the clipboard holds no image that can be decoded.
    virtual std::expected<std::optional<ClipboardImage>, ClipboardReadError> image(qsizetype maxBytes) = 0;
    // Nothing when the clipboard holds no text.
    virtual std::expected<std::optional<QString>, ClipboardReadError> text(qsizetype maxBytes) = 0;
};
