#pragma once

#include "LauncherCore/Clipboard/ClipboardReader.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>

// Turning clipboard bytes into what the history records, shared by the clipboard readers.
namespace ClipboardDecoding {

// The local files of a text/uri-list, in order; comments and other schemes are left out.
QList<QUrl> localFiles(const QByteArray& uriList);
// PNG bytes kept as they are, when they decode; nothing otherwise.
std::optional<ClipboardImage> pngImage(const QByteArray& png);
// Any other image encoding Qt reads, converted to PNG once; nothing when it does not decode.
std::optional<ClipboardImage> convertedImage(const QByteArray& encoded);

} // namespace ClipboardDecoding
