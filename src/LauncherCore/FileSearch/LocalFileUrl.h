#pragma once

#include <QByteArray>
#include <QUrl>

// File URLs that keep a path's bytes exactly, also a name that is not valid UTF-8 (made on
// another system or by an old program): its text form would name another file.
namespace LocalFileUrl {

// The URL of a local path given as bytes; the usual file URL when the path reads as text.
QUrl fromPath(const QByteArray& path);
// The path bytes of a local file URL.
QByteArray path(const QUrl& url);
// Whether the path reads as text that names the same file (toLocalFile() is exact).
bool isText(const QUrl& url);

} // namespace LocalFileUrl
