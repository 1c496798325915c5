#pragma once

#include "VantrelCore/Storage/ScanSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>

// The JSON form of a snapshot: the field names as keys, kinds and risks as integers, ids as
// upper-case UUID text, dates as seconds since 2001-01-01 UTC, 64-bit numbers as exact
// integers. A path's stray bytes (see StoragePath) are written as "\udcXX" escapes, so a
// name that is not UTF-8 comes back with its exact bytes.
namespace SnapshotJson {

QByteArray encode(const ScanSnapshot& snapshot);

// Fails with a description of the first fault: malformed JSON, a missing key, a value of the
// wrong type, a kind or risk outside its cases, or a parent path that is not the record's
// containing folder.
std::expected<ScanSnapshot, QString> decode(QByteArrayView json);

// Seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime& date);
std::optional<QDateTime> fromReferenceSeconds(double seconds);
// The same for a modification time, to the nearest representable fraction of a second.
double referenceSeconds(const FileTime& time);
std::optional<FileTime> fileTimeFromReferenceSeconds(double seconds);

} // namespace SnapshotJson
