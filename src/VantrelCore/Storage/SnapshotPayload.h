#pragma once

#include "VantrelCore/Storage/ScanSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <functional>
#include <vector>

// The stored form of a snapshot: the same fields as its JSON form, in a compact binary layout
// that is written and read without parsing text. A folder path is written once and its records
// name it by number; a record's path is its folder and its name unless it cannot be made so;
// text is Latin-1 when every character fits, else UTF-16, so every path keeps its exact bytes
// (see StoragePath), stray ones included. Numbers are exact 64-bit little-endian integers,
// dates seconds and nanoseconds since 1970. The bytes end with their CRC-32, so damage is refused
// rather than read as other data.
namespace SnapshotPayload {

QByteArray encode(const ScanSnapshot& snapshot);

// The same bytes in the pieces they are made in, to be written one after another without
// first joining them: the head (fields, issues, where runs of records begin), the runs and the
// tail (the checksum).
struct Pieces {
    QByteArray head;
    std::vector<QByteArray> runs;
    QByteArray tail;

    qint64 size() const;
};
Pieces encodeInPieces(const ScanSnapshot& snapshot);

// Whether the bytes are in this form rather than JSON.
bool isCompact(QByteArrayView payload);

// Fails with a description when the checksum does not match, the bytes are cut short, a count
// or index is out of range, a kind or risk is outside its cases, a size is negative, a date is
// out of range, or a parent path is not the record's containing folder. Payloads written before
// the checksum (without one, dates in milliseconds) still load.
std::expected<ScanSnapshot, QString> decode(QByteArrayView payload);

// Reads `size` bytes at `offset` into `out`; false when they cannot be read. Called from
// several threads at once.
using ReadBytes = std::function<bool(qint64 offset, char* out, qint64 size)>;
// Decodes a payload of `size` bytes read piece by piece, so that it is never whole in memory.
std::expected<ScanSnapshot, QString> decode(qint64 size, const ReadBytes& read);

} // namespace SnapshotPayload
