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
enum class PasteboardReadError {
    unavailable, // no clipboard, or its owner did not answer
    tooLarge,    // the content is above the size the caller allows
};

// An image from the clipboard, already encoded as PNG.
struct PasteboardImage {
    QByteArray png;
    QSize size;
};

// What the clipboard history needs of the system clipboard, read in stages so the cheap checks
// (change count, formats) come before any content is transferred. Each content read takes the
// largest number of bytes the caller accepts.
class PasteboardReader {
public:
    virtual ~PasteboardReader() = default;

    // Rises with every change of the clipboard.
    virtual std::uint64_t changeCount() const = 0;
    virtual std::expected<QStringList, PasteboardReadError> types() = 0;
    virtual std::expected<QByteArray, PasteboardReadError> data(const QString& type, qsizetype maxBytes) = 0;
    // The local files among the copied URLs, in order.
    virtual std::expected<QList<QUrl>, PasteboardReadError> fileURLs(qsizetype maxBytes) = 0;
    // Nothing when the clipboard holds no image that can be decoded.
    virtual std::expected<std::optional<PasteboardImage>, PasteboardReadError> image(qsizetype maxBytes) = 0;
    // Nothing when the clipboard holds no text.
    virtual std::expected<std::optional<QString>, PasteboardReadError> text(qsizetype maxBytes) = 0;
};
