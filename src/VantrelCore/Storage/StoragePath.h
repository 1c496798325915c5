#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Paths of the storage library. Linux file names are bytes, not text: a name that is not valid
// UTF-8 is held with each stray byte B as the lone surrogate U+DC00+B, which valid UTF-8 never
// produces, so every name converts to text and back to its exact bytes, and two different names
// never become one.
namespace StoragePath {

QString fromBytes(QByteArrayView bytes);
// The same text written at `out`, which has room for bytes.size() units (never more are
// needed); returns how many were written.
qsizetype fromBytes(QByteArrayView bytes, char16_t* out);
QByteArray toBytes(QStringView path);

// Removes empty and "." components, resolves ".." without looking at the disk and drops a
// trailing slash. A relative path stays relative; an absolute path never rises above "/".
QString standardized(QStringView path);

// The last component, "" for "/".
QString lastComponent(QStringView path);
// The path without its last component: "/" for "/a", "" for a path without a slash.
QString parent(QStringView path);
// Lower-cased text after the last "." of the last component, "" when there is none or the
// name only starts with it.
QString extension(QStringView name);

// Whether `path` lies below `ancestor`, compared by whole components.
bool isBelow(QStringView path, QStringView ancestor);
bool isSameOrBelow(QStringView path, QStringView ancestor);

// Percent-encoded file URL text of a path, and back, keeping the exact bytes.
QString toFileUrl(QStringView path);
std::optional<QString> fromFileUrl(QStringView url);

} // namespace StoragePath
