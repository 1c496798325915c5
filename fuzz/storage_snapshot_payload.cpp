#include "VantrelCore/Storage/SnapshotJson.h"
#include "VantrelCore/Storage/SnapshotPayload.h"

#include <QtEndian>

#include <cstring>

#include <zlib.h>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// What every snapshot the decoders give must hold, and what the library then does with it.
void checkSnapshot(const ScanSnapshot& snapshot)
{
    for (const FileRecord& r : snapshot.records()) {
        check(r.logicalBytes >= 0 && r.allocatedBytes >= 0 && r.aggregateAllocatedBytes >= 0);
        check(!r.modifiedAt || r.modifiedAt->isValid());
        check(r.path.startsWith(u'/'));
        check(snapshot.find(r.path) != nullptr);
    }
    (void)snapshot.children(std::nullopt);
    (void)snapshot.totalAllocatedBytes();
    if (!snapshot.records().isEmpty()) {
        const ScanSnapshot pruned = snapshot.removing({ snapshot.records().last().path });
        for (const FileRecord& r : pruned.records())
            check(r.aggregateAllocatedBytes >= 0);
    }
    // What was read is written and read back the same.
    const auto again = SnapshotPayload::decode(SnapshotPayload::encode(snapshot));
    check(again.has_value());
    check(again->id() == snapshot.id() && again->records() == snapshot.records() && again->issues() == snapshot.issues());
}

} // namespace

// Bytes as the snapshot store reads them from its file: the compact form, in memory and piece by
// piece, or the JSON of earlier versions. Compact input is also tried with its checksum made to
// match, so that the fuzzer reaches the decoding behind it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!SnapshotPayload::isCompact(bytes)) {
        if (const auto decoded = SnapshotJson::decode(bytes))
            checkSnapshot(*decoded);
        return 0;
    }
    QByteArray resealed = bytes.toByteArray();
    if (resealed.size() >= 12 && resealed[6] == '3') {
        const qsizetype body = resealed.size() - 4;
        qToLittleEndian(quint32(::crc32(0, reinterpret_cast<const Bytef*>(resealed.constData()), uInt(body))),
            resealed.data() + body);
    }
    for (const QByteArrayView payload : { bytes, QByteArrayView(resealed) }) {
        const auto whole = SnapshotPayload::decode(payload);
        const SnapshotPayload::ReadBytes read = [payload](qint64 offset, char* out, qint64 length) {
            if (offset < 0 || length < 0 || offset > payload.size() - length)
                return false;
            std::memcpy(out, payload.data() + offset, size_t(length));
            return true;
        };
        const auto pieced = SnapshotPayload::decode(payload.size(), read);
        check(whole.has_value() == pieced.has_value());
        if (whole) {
            check(whole->records() == pieced->records());
            checkSnapshot(*whole);
        }
    }
    return 0;
}
