/*
 * Turns a snapshot into a compact binary payload and back. Encoding cuts the records into runs,
 * writes the runs on several threads, then builds a head with a table of where they begin and a
 * tail with a CRC-32 joined from the runs' own checksums. Decoding tells the layout from the first
 * eight bytes, reads the head, checks the table against the sizes at hand, and reads the runs in
 * parallel into one list of records. Writer and reader share no description of the fields, so
 * writeRecords and readRecord must keep the same order and widths. The search index is made during
 * or right after decoding.
 */
#include "VantrelCore/Storage/SnapshotPayload.h"

#include "VantrelCore/Storage/ParallelWork.h"
#include "VantrelCore/Storage/SnapshotLookup.h"
#include "VantrelCore/Storage/StoragePath.h"
#include "VantrelCore/Storage/TextBlock.h"

#include <QHash>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace SnapshotPayload {

namespace {

// The form that encoding writes; the two below are only recognized when reading. All three have
// the same length, which lets layoutOf compare them alike and decode skip the same number of
// bytes.
constexpr char magic[8] = { 'V', 'S', 'N', 'A', 'P', 'B', '3', '\n' };
// Written before the checksum and dates to the nanosecond: runs of records, dates in milliseconds.
constexpr char uncheckedMagic[8] = { 'V', 'S', 'N', 'A', 'P', 'B', '2', '\n' };
// Written before records came in runs: one run, no table of runs.
constexpr char singleRunMagic[8] = { 'V', 'S', 'N', 'A', 'P', 'B', '1', '\n' };

// Decides three things in decode: whether the head has a table of runs (all but singleRun), and
// whether the payload ends in a checksum and stores dates in nanoseconds (checked only).
enum class Layout { singleRun, runs, checked };

std::optional<Layout> layoutOf(QByteArrayView payload)
{
    // Must come first: the comparisons below read eight bytes whatever the payload's length.
    if (payload.size() < qsizetype(sizeof magic))
        return std::nullopt;
    if (std::memcmp(payload.data(), magic, sizeof magic) == 0)
        return Layout::checked;
    if (std::memcmp(payload.data(), uncheckedMagic, sizeof magic) == 0)
        return Layout::runs;
    if (std::memcmp(payload.data(), singleRunMagic, sizeof magic) == 0)
        return Layout::singleRun;
    return std::nullopt;
}

// The checked layout ends with the CRC-32 of every byte before it.
constexpr qint64 checksumSize = 4;

// Continues the CRC-32 in `running`; 0 starts a new one. Each run is summed from 0 on its own
// thread and joined later with crc32_combine, which gives the same value as one pass over all the
// bytes.
quint32 checksum(quint32 running, QByteArrayView bytes)
{
    return quint32(::crc32_z(running, reinterpret_cast<const Bytef*>(bytes.data()), size_t(bytes.size())));
}

constexpr qint64 dateLimitMsecs = FileTime::secondsLimit * 1000;

// Records come in runs of this many, each with folder and extension numbers of its own, so
// that runs are written and read on several threads.
constexpr qsizetype recordsPerRun = 32768;

// Per record.
enum : quint8 {
    // These bits are part of the stored form. The first three say which optional fields follow, so
    // a reader that misjudges one loses its place in the run. A hidden record with a folder and a
    // date has 2 + 4 + 8 = 14, plus 64 when its path is written whole.
    hasIdentity = 1 << 0,
    hasParent = 1 << 1,
    hasDate = 1 << 2,
    hidden = 1 << 3,
    cloudPlaceholder = 1 << 4,
    hardLinkDuplicate = 1 << 5,
    wholePath = 1 << 6, // the path is written, not made from the folder and the name
};

// Per text: the length in characters, with this bit when the characters are one byte each.
constexpr quint32 latin1Bit = quint32(1) << 31;
// A written run has at most 32768 records, so a real number never reaches this value.
constexpr quint32 newEntry = std::numeric_limits<quint32>::max(); // a folder or extension met first here

// Appends to a buffer through a raw position. The size of m_out is the room available, not the
// amount written; m_p marks how far the data goes.
class Writer {
public:
    // `expected` is only a first guess, since reserve grows the buffer when it proves too small.
    explicit Writer(qsizetype expected)
    {
        m_out.resize(std::max<qsizetype>(expected, 256));
        ParallelWork::preferLargePages(m_out.data(), size_t(m_out.size()));
        m_p = m_out.data();
        m_end = m_p + m_out.size();
    }

    QByteArray take()
    {
        // Cuts off the unused room before the buffer is handed over. The positions are not reset,
        // so the writer must not be used after this.
        m_out.truncate(m_p - m_out.constData());
        return std::move(m_out);
    }

    void bytes(const void* data, size_t size)
    {
        reserve(size);
        std::memcpy(m_p, data, size);
        m_p += size;
    }

    template <typename Integer>
    void integer(Integer value)
    {
        const Integer little = qToLittleEndian(value);
        bytes(&little, sizeof little);
    }

    // In the order of its text form.
    void uuid(const QUuid& id)
    {
        // Written big-endian, unlike the other numbers here, so the sixteen bytes stand in the
        // order of the digits in the text.
        uchar raw[16];
        qToBigEndian(id.data1, raw);
        qToBigEndian(id.data2, raw + 4);
        qToBigEndian(id.data3, raw + 6);
        std::memcpy(raw + 8, id.data4, 8);
        bytes(raw, sizeof raw);
    }

    void text(QStringView text)
    {
        const qsizetype size = text.size();
        const char16_t* units = text.utf16();
        // One unit of 0x100 or more makes the whole text two bytes per unit. "abc" is stored as
        // the header 0x80000003 and three bytes, seven in all; "ab€" as the header 3 and six
        // bytes, ten in all.
        bool narrow = true;
        for (qsizetype i = 0; i < size; ++i)
            narrow &= units[i] < 0x100;
        // Room for the header and the units together, which lets the narrow loop below store
        // through m_p without checking.
        reserve(4 + size_t(size) * (narrow ? 1 : 2));
        integer(quint32(size) | (narrow ? latin1Bit : 0));
        if (narrow) {
            for (qsizetype i = 0; i < size; ++i)
                *m_p++ = char(units[i]);
        } else {
            for (qsizetype i = 0; i < size; ++i)
                integer(quint16(units[i]));
        }
    }

private:
    void reserve(size_t size)
    {
        if (size_t(m_end - m_p) >= size)
            return;
        // The position is kept as an offset because resize may move the buffer. Growth is by half,
        // or to the size needed if that is more: a full 256-byte buffer that needs 10 more becomes
        // 384.
        const qsizetype used = m_p - m_out.constData();
        m_out.resize(std::max<qsizetype>(m_out.size() + m_out.size() / 2, used + qsizetype(size)));
        m_p = m_out.data() + used;
        m_end = m_out.data() + m_out.size();
    }

    QByteArray m_out;
    char* m_p = nullptr;
    char* m_end = nullptr;
};

// Numbers a distinct text on first sight; consecutive records mostly share one text (the same
// folder, the same interned extension), which is answered without hashing.
class TextTable {
public:
    // The number of `text`, or newEntry when it is new (and now numbered).
    quint32 number(const QString& text)
    {
        // m_lastData is null until the first call, so that call goes to the table. The folders
        // "/a", "/a", "/b", "/a" are answered with newEntry, 0, newEntry, 0.
        if (m_lastData && text.size() == m_lastSize
            && (text.constData() == m_lastData || QStringView(text) == QStringView(m_lastData, m_lastSize)))
            return m_lastNumber;
        quint32 result;
        const auto found = m_numbers.constFind(text);
        if (found != m_numbers.constEnd()) {
            result = *found;
            m_lastNumber = result;
        } else {
            // The size before the insertion, so numbers run 0, 1, 2 in order of first sight. The
            // reader appends each new text to a vector and gets the same numbers as indexes.
            m_lastNumber = quint32(m_numbers.size());
            m_numbers.insert(text, m_lastNumber);
            result = newEntry;
        }
        m_last = text; // keeps the text that m_lastData points into
        m_lastData = m_last.constData();
        m_lastSize = m_last.size();
        return result;
    }

private:
    QString m_last;
    QHash<QString, quint32> m_numbers;
    const QChar* m_lastData = nullptr;
    qsizetype m_lastSize = -1;
    quint32 m_lastNumber = 0;
};

// The path made from a folder and a name.
bool isJoined(const QString& path, const QString& parent, const QString& name)
{
    // The same shape that readRecord demands of a folder's text: absolute, with no slash at the
    // end unless it is the root.
    if (!parent.startsWith(u'/') || (parent.size() > 1 && parent.endsWith(u'/')))
        return false;
    // The length up to and including the slash before the name: 5 for "/usr" and "bin", where the
    // path must have 8 characters, and 1 for "/" and "etc", where it must have 4.
    const qsizetype prefix = parent == u"/" ? 1 : parent.size() + 1;
    // The lengths are compared before the path is indexed or sliced, which keeps both within it. A
    // name with a slash is refused here because readRecord takes only a single component.
    return !name.isEmpty() && path.size() == prefix + name.size() && path.startsWith(parent)
        && path[prefix - 1] == u'/' && QStringView(path).sliced(prefix) == name && !name.contains(u'/');
}

// A position moving over bytes it does not own, which must outlive it. Reads are checked against
// the end of the view, except textUnits, which relies on the check made by textHeader.
class Reader {
public:
    // `beyond`: bytes of the payload after these, not read yet.
    explicit Reader(QByteArrayView payload, quint64 beyond = 0)
        : m_p(payload.data()), m_end(payload.data() + payload.size()), m_beyond(beyond)
    {
    }

    QString error;

    bool fail(const QString& message)
    {
        // The first fault is kept, so that a later one that follows from it does not hide the
        // cause.
        if (error.isEmpty())
            error = message;
        return false;
    }

    size_t left() const { return size_t(m_end - m_p); }
    // What the whole payload still holds; counts are checked against it.
    quint64 remaining() const { return left() + m_beyond; }

    bool bytes(void* out, size_t size)
    {
        if (left() < size)
            return fail(QStringLiteral("The stored scan is cut short."));
        std::memcpy(out, m_p, size);
        m_p += size;
        return true;
    }

    template <typename Integer>
    bool integer(Integer& out)
    {
        Integer little;
        if (!bytes(&little, sizeof little))
            return false;
        out = qFromLittleEndian(little);
        return true;
    }

    bool uuid(QUuid& out)
    {
        uchar raw[16];
        if (!bytes(raw, sizeof raw))
            return false;
        out = QUuid(qFromBigEndian<quint32>(raw), qFromBigEndian<quint16>(raw + 4), qFromBigEndian<quint16>(raw + 6),
            raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]);
        return true;
    }

    // The length of the text that follows, which the bytes left can hold.
    bool textHeader(size_t& size, bool& narrow)
    {
        quint32 header = 0;
        if (!integer(header))
            return false;
        size = header & ~latin1Bit;
        narrow = header & latin1Bit;
        // The length has at most 31 bits, so doubling it stays within 32. Checking before the
        // caller makes room means that a false length cannot ask for more memory than the bytes
        // present justify.
        if (left() < size * (narrow ? 1 : 2))
            return fail(QStringLiteral("The stored scan is cut short."));
        return true;
    }

    // The units of a text whose header was read.
    void textUnits(char16_t* out, size_t size, bool narrow)
    {
        // Nothing is checked here: textHeader must have succeeded just before, with nothing read
        // in between. The unsigned cast keeps the byte 0xE9 as U+00E9; a signed char would turn it
        // into U+FFE9.
        if (narrow) {
            for (size_t i = 0; i < size; ++i)
                out[i] = static_cast<unsigned char>(m_p[i]);
            m_p += size;
        } else {
            for (size_t i = 0; i < size; ++i)
                out[i] = qFromLittleEndian<quint16>(m_p + 2 * i);
            m_p += 2 * size;
        }
    }

    bool text(QString& out)
    {
        size_t size = 0;
        bool narrow = false;
        if (!textHeader(size, narrow))
            return false;
        if (narrow) {
            out = QString::fromLatin1(m_p, qsizetype(size));
            m_p += size;
        } else {
            out.resize(qsizetype(size));
            textUnits(reinterpret_cast<char16_t*>(out.data()), size, narrow);
        }
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
    quint64 m_beyond = 0;
};

// The smallest record: flags, kind, risk, id, three sizes, the extension and the name's length.
constexpr size_t smallestRecord = 3 + 16 + 24 + 4 + 4;

// Reads one record in the order in which writeRecords writes it. `folders` and `extensions` grow
// as new texts are met and must be the same ones for the whole run. On failure the reason is in
// in.error and `r` may be partly filled.
bool readRecord(Reader& in, FileRecord& r, std::vector<QString>& folders, std::vector<QString>& extensions,
    TextBlock& block, bool nanosecondDates)
{
    quint8 flags = 0, kind = 0, risk = 0;
    if (!in.integer(flags) || !in.integer(kind) || !in.integer(risk) || !in.uuid(r.id))
        return false;
    const auto fileKind = fileKindFromRaw(kind);
    if (!fileKind)
        return in.fail(QStringLiteral("Unknown kind %1.").arg(kind));
    const auto riskLevel = riskLevelFromRaw(risk);
    if (!riskLevel)
        return in.fail(QStringLiteral("Unknown risk %1.").arg(risk));
    r.kind = *fileKind;
    r.risk = *riskLevel;
    r.isHidden = flags & hidden;
    r.isCloudPlaceholder = flags & cloudPlaceholder;
    r.isHardLinkDuplicate = flags & hardLinkDuplicate;
    if (flags & hasIdentity) {
        FileIdentity identity;
        if (!in.integer(identity.device) || !in.integer(identity.inode))
            return false;
        r.identity = identity;
    }
    if (!in.integer(r.logicalBytes) || !in.integer(r.allocatedBytes) || !in.integer(r.aggregateAllocatedBytes))
        return false;
    // Sizes are added up and subtracted when items are removed: a negative one would break that.
    if (r.logicalBytes < 0 || r.allocatedBytes < 0 || r.aggregateAllocatedBytes < 0)
        return in.fail(QStringLiteral("A record has a negative size."));
    if (flags & hasDate) {
        FileTime time;
        if (nanosecondDates) {
            if (!in.integer(time.seconds) || !in.integer(time.nanoseconds))
                return false;
        } else {
            qint64 msecs = 0;
            if (!in.integer(msecs))
                return false;
            // Checked before the conversion, so that only values within the limit are converted.
            // The validity test below then applies to both forms of date.
            if (msecs > dateLimitMsecs || msecs < -dateLimitMsecs)
                return in.fail(QStringLiteral("A date is out of range."));
            time = FileTime::fromMSecsSinceEpoch(msecs);
        }
        if (!time.isValid())
            return in.fail(QStringLiteral("A date is out of range."));
        r.modifiedAt = time;
    }
    quint32 extension = 0;
    if (!in.integer(extension))
        return false;
    // The text of a new extension follows its marker at once and takes the next index. An index at
    // or past the end of the vector was never introduced in this run.
    if (extension == newEntry) {
        if (!in.text(extensions.emplace_back()))
            return false;
        extension = quint32(extensions.size() - 1);
    } else if (extension >= extensions.size()) {
        return in.fail(QStringLiteral("A record names an unknown extension."));
    }
    // QString shares its data on copying, so the records of a run with the same extension share
    // one text.
    r.fileExtension = extensions[extension];

    const QString* parent = nullptr;
    if (flags & hasParent) {
        quint32 folder = 0;
        if (!in.integer(folder))
            return false;
        if (folder == newEntry) {
            QString& text = folders.emplace_back();
            if (!in.text(text))
                return false;
            if (!text.startsWith(u'/') || (text.size() > 1 && text.endsWith(u'/')))
                return in.fail(QStringLiteral("The folder \"%1\" is not a standardized absolute path.").arg(text));
            folder = quint32(folders.size() - 1);
        } else if (folder >= folders.size()) {
            return in.fail(QStringLiteral("A record names an unknown folder."));
        }
        // Stays valid to the end of this call, because the next folder is added no earlier than
        // the next record.
        parent = &folders[folder];
        r.parentPath = *parent;
    }
    if (flags & wholePath) {
        if (!in.text(r.name) || !in.text(r.path))
            return false;
        if (!r.path.startsWith(u'/'))
            return in.fail(QStringLiteral("The record path \"%1\" is not absolute.").arg(r.path));
        // Here path and folder are stored separately and could disagree, so the folder is compared
        // with the one derived from the path.
        if (parent && *parent != StoragePath::parent(r.path))
            return in.fail(QStringLiteral("The record \"%1\" names \"%2\" as its parent.").arg(r.path, *parent));
        return true;
    }
    // Made from the folder and the name, which must then be one whole component; the name is
    // the end of the path's text.
    size_t nameSize = 0;
    bool narrow = false;
    if (!in.textHeader(nameSize, narrow))
        return false;
    // The slash is added separately, so the root counts as 0: "/" and "etc" give 0 + 1 + 3 = 4
    // characters, "/usr" and "bin" give 4 + 1 + 3 = 8. A missing folder also gives 0 and is
    // refused below, once the name is there for the message.
    const qsizetype prefix = !parent || *parent == u"/" ? 0 : parent->size();
    char16_t* at = block.reserve(prefix + 1 + qsizetype(nameSize));
    if (prefix > 0)
        std::memcpy(at, parent->utf16(), size_t(prefix) * sizeof(char16_t));
    at[prefix] = u'/';
    char16_t* name = at + prefix + 1;
    in.textUnits(name, nameSize, narrow);
    const QStringView nameView(name, qsizetype(nameSize));
    if (!parent || nameView.isEmpty() || nameView.contains(u'/'))
        return in.fail(QStringLiteral("The record \"%1\" has no path of its own.").arg(nameView));
    r.path = block.take(prefix + 1 + qsizetype(nameSize));
    r.name = block.share(name, qsizetype(nameSize));
    return true;
}

// The tables begin empty for each call, so a run refers to nothing outside itself and can be read
// on any thread without the runs before it.
void writeRecords(Writer& w, const FileRecord* records, qsizetype count)
{
    TextTable folders;
    TextTable extensions;
    for (const FileRecord& r : std::span(records, size_t(count))) {
        // When folder and name give back the path exactly, only the name is written; otherwise the
        // wholePath bit is set and the path follows the name.
        const bool joined = r.parentPath && isJoined(r.path, *r.parentPath, r.name);
        const quint8 flags = (r.identity ? hasIdentity : 0) | (r.parentPath ? hasParent : 0)
            | (r.modifiedAt ? hasDate : 0) | (r.isHidden ? hidden : 0) | (r.isCloudPlaceholder ? cloudPlaceholder : 0)
            | (r.isHardLinkDuplicate ? hardLinkDuplicate : 0) | (joined ? 0 : wholePath);
        w.integer(flags);
        w.integer(quint8(r.kind));
        w.integer(quint8(r.risk));
        w.uuid(r.id);
        if (r.identity) {
            w.integer(r.identity->device);
            w.integer(r.identity->inode);
        }
        // The casts fix the stored widths. The reader takes its widths from the fields it reads
        // into, so a change to the type of such a field changes what it expects.
        w.integer(qint64(r.logicalBytes));
        w.integer(qint64(r.allocatedBytes));
        w.integer(qint64(r.aggregateAllocatedBytes));
        if (r.modifiedAt) {
            w.integer(qint64(r.modifiedAt->seconds));
            w.integer(qint32(r.modifiedAt->nanoseconds));
        }
        const quint32 extension = extensions.number(r.fileExtension);
        w.integer(extension);
        if (extension == newEntry)
            w.text(r.fileExtension);
        if (r.parentPath) {
            const quint32 folder = folders.number(*r.parentPath);
            w.integer(folder);
            if (folder == newEntry)
                w.text(*r.parentPath);
        }
        w.text(r.name);
        if (!joined)
            w.text(r.path);
    }
}

// Reads `count` records into `out`, which must be exactly what `in` holds.
bool readRecords(Reader& in, FileRecord* out, qsizetype count, bool nanosecondDates)
{
    // Tables for this run alone, matching the fresh ones in writeRecords.
    std::vector<QString> folders;
    std::vector<QString> extensions;
    TextBlock block;
    for (qsizetype i = 0; i < count; ++i) {
        if (!readRecord(in, out[i], folders, extensions, block, nanosecondDates))
            return false;
    }
    // Bytes left over mean that the run's record count and its size do not agree.
    if (in.left() != 0)
        return in.fail(QStringLiteral("Data follows the snapshot."));
    return true;
}

} // namespace

qint64 Pieces::size() const
{
    qint64 total = head.size() + tail.size();
    for (const QByteArray& run : runs)
        total += run.size();
    return total;
}

Pieces encodeInPieces(const ScanSnapshot& snapshot)
{
    const QList<FileRecord>& records = snapshot.records();
    // Rounded up: 32768 records make one run, 32769 make two, and none make no run at all.
    const qsizetype runCount = (records.size() + recordsPerRun - 1) / recordsPerRun;
    Pieces pieces;
    pieces.runs.resize(size_t(runCount));
    std::vector<quint32> runChecksums(static_cast<size_t>(runCount));
    // Each call writes only the entries of its own run, in vectors already at full size, so no
    // lock is needed.
    ParallelWork::forEach<int>(pieces.runs.size(), ParallelWork::threadsFor(records.size(), recordsPerRun),
        [&](size_t run, int&) {
            const qsizetype first = qsizetype(run) * recordsPerRun;
            const qsizetype count = std::min(recordsPerRun, records.size() - first);
            // Sized for records that are their folder and their Latin-1 name, so the buffer is
            // rarely copied to grow: 71 bytes of fields and the name.
            qsizetype expected = 1024;
            for (qsizetype i = first; i < first + count; ++i)
                expected += 71 + records[i].name.size();
            Writer w(expected + expected / 16);
            writeRecords(w, records.constData() + first, count);
            pieces.runs[run] = w.take();
            runChecksums[run] = checksum(0, pieces.runs[run]);
        });
    // Sixteen bytes for each entry in the table of runs, and a guess for the rest, which grows if
    // the issues need more.
    Writer w(4096 + 16 * runCount);
    w.bytes(magic, sizeof magic);
    w.uuid(snapshot.id());
    w.text(snapshot.scope().root);
    w.text(snapshot.scope().displayName);
    w.text(snapshot.scope().volumeIdentifier);
    w.integer(qint64(snapshot.startedAt().toMSecsSinceEpoch()));
    w.integer(qint64(snapshot.completedAt().toMSecsSinceEpoch()));
    w.integer(quint64(snapshot.issues().size()));
    for (const ScanIssue& issue : snapshot.issues()) {
        w.text(issue.path);
        w.text(issue.message);
    }
    // Where every run after the first begins: its first record and its first byte.
    w.integer(quint64(std::max<qsizetype>(runCount - 1, 0)));
    // Counted from the first byte of the first run, not of the payload. Runs of 900, 800 and 500
    // bytes give the entries (32768, 900) and (65536, 1700); the first run needs none, since it
    // begins at 0.
    qsizetype offset = 0;
    for (qsizetype run = 1; run < runCount; ++run) {
        offset += pieces.runs[size_t(run - 1)].size();
        w.integer(quint64(run * recordsPerRun));
        w.integer(quint64(offset));
    }
    w.integer(quint64(records.size()));
    pieces.head = w.take();
    quint32 sum = checksum(0, pieces.head);
    // Combining needs the length of the second part and depends on order, so the runs are joined
    // as they lie in the payload.
    for (qsizetype run = 0; run < runCount; ++run)
        sum = quint32(::crc32_combine(sum, runChecksums[size_t(run)], z_off_t(pieces.runs[size_t(run)].size())));
    pieces.tail.resize(checksumSize);
    qToLittleEndian(sum, pieces.tail.data());
    return pieces;
}

QByteArray encode(const ScanSnapshot& snapshot)
{
    const Pieces pieces = encodeInPieces(snapshot);
    QByteArray payload;
    // Room for everything at once, so the appends do not move the data again. Their order is the
    // one that the table of runs and the checksum assume.
    payload.reserve(pieces.size());
    payload.append(pieces.head);
    for (const QByteArray& run : pieces.runs)
        payload.append(run);
    payload.append(pieces.tail);
    return payload;
}

bool isCompact(QByteArrayView payload)
{
    // Looks at the first eight bytes only, so decode can still fail on a payload accepted here.
    return layoutOf(payload).has_value();
}

namespace {

// Where a payload is read from: memory, or piece by piece through `read`.
struct Source {
    // When `read` is null the payload is in `whole`; otherwise `whole` is empty and bytes come
    // through the function.
    qint64 size = 0;
    QByteArrayView whole;
    const ReadBytes* read = nullptr;

    // The bytes at `offset`: a view into memory, or read into `buffer`.
    bool get(qint64 offset, qint64 length, QByteArray& buffer, QByteArrayView& out) const
    {
        if (!read) {
            out = whole.sliced(offset, length);
            return true;
        }
        // The buffer grows but never shrinks, so one buffer serves runs of different sizes. A view
        // from an earlier call with the same buffer must no longer be used.
        if (buffer.size() < length) {
            buffer.resize(length);
            ParallelWork::preferLargePages(buffer.data(), size_t(buffer.size()));
        }
        if (!(*read)(offset, buffer.data(), length))
            return false;
        out = QByteArrayView(buffer.constData(), length);
        return true;
    }
};

// Also serves as a mark: decode compares the errors of runs with this text to tell a failed read
// from bad content.
QString unreadableMessage()
{
    return QStringLiteral("Its bytes could not be read from the file.");
}

struct Head {
    QUuid id;
    QString root, displayName, volume;
    qint64 startedMsecs = 0, completedMsecs = 0;
    QList<ScanIssue> issues;
    // Runs after the first: where each begins, as a record number and a byte offset.
    std::vector<std::pair<quint64, quint64>> runStarts;
    quint64 recordCount = 0;
};

// May fail only because the piece at hand is too short, in which case decode calls it again with a
// larger one.
bool readHead(Reader& in, bool inRuns, Head& head)
{
    quint64 issueCount = 0;
    if (!in.uuid(head.id) || !in.text(head.root) || !in.text(head.displayName) || !in.text(head.volume)
        || !in.integer(head.startedMsecs) || !in.integer(head.completedMsecs) || !in.integer(issueCount))
        return false;
    for (const qint64 msecs : { head.startedMsecs, head.completedMsecs }) {
        if (msecs > dateLimitMsecs || msecs < -dateLimitMsecs)
            return in.fail(QStringLiteral("A date is out of range."));
    }
    // Every count is checked against the bytes that could hold it before anything is reserved.
    if (issueCount > in.remaining() / 8)
        return in.fail(QStringLiteral("The stored scan is cut short."));
    // An issue takes at least eight bytes, the headers of two empty texts, so 80 bytes left allow
    // a count of at most 10.
    head.issues.reserve(qsizetype(issueCount));
    for (quint64 i = 0; i < issueCount; ++i) {
        ScanIssue& issue = head.issues.emplace_back();
        if (!in.text(issue.path) || !in.text(issue.message))
            return false;
    }
    if (inRuns) {
        quint64 laterRuns = 0;
        if (!in.integer(laterRuns))
            return false;
        if (laterRuns > in.remaining() / 16)
            return in.fail(QStringLiteral("The stored scan is cut short."));
        head.runStarts.resize(size_t(laterRuns));
        for (auto& [record, offset] : head.runStarts) {
            if (!in.integer(record) || !in.integer(offset))
                return false;
        }
    }
    if (!in.integer(head.recordCount))
        return false;
    // The smallest record has 51 bytes, so 510 bytes left allow at most 10 records. Bytes not read
    // yet count too, since the records usually lie beyond this piece.
    if (head.recordCount > in.remaining() / smallestRecord)
        return in.fail(QStringLiteral("The stored scan is cut short."));
    return true;
}

std::expected<ScanSnapshot, QString> decode(const Source& source)
{
    // The head is read from a first piece, a larger one when it does not fit.
    std::optional<Layout> layout;
    Head head;
    QByteArray headBuffer;
    QByteArrayView headBytes;
    qint64 headSize = 0;
    // Pieces of 65536, 524288, 4194304 bytes and so on, up to the whole payload; each attempt
    // starts again from the first byte.
    for (qint64 piece = std::min<qint64>(source.size, 65536);; piece = std::min(source.size, piece * 8)) {
        if (!source.get(0, piece, headBuffer, headBytes))
            return std::unexpected(unreadableMessage());
        layout = layoutOf(headBytes);
        if (!layout)
            return std::unexpected(QStringLiteral("The stored scan is not in a form Vantrel knows."));
        // A failed attempt leaves the head half filled, and its issues would otherwise be added
        // to.
        head = Head();
        const qint64 tail = *layout == Layout::checked ? checksumSize : 0;
        // Keeps the length of the slice below from going negative when a payload is little more
        // than its first eight bytes.
        if (source.size - qint64(sizeof magic) < tail)
            return std::unexpected(QStringLiteral("The stored scan is cut short."));
        // The checksum is kept out of the reader's sight. For a checked payload of 100000 bytes,
        // the first piece gives the reader 65528 bytes and leaves 34460 beyond.
        Reader in(headBytes.sliced(sizeof magic, std::min(piece, source.size - tail) - qint64(sizeof magic)),
            quint64(std::max<qint64>(source.size - tail - piece, 0)));
        if (readHead(in, *layout != Layout::singleRun, head)) {
            headSize = std::min(piece, source.size - tail) - qint64(in.left());
            break;
        }
        // With the whole payload read, more bytes cannot help and the error is final.
        if (piece == source.size)
            return std::unexpected(in.error);
    }
    const bool checked = *layout == Layout::checked;
    // Must be taken before the buffer is released below, because headBytes may be a view into it.
    quint32 sum = checked ? checksum(0, headBytes.first(headSize)) : 0;
    headBuffer = QByteArray();

    quint32 storedSum = 0;
    if (checked) {
        QByteArray buffer;
        QByteArrayView bytes;
        if (!source.get(source.size - checksumSize, checksumSize, buffer, bytes))
            return std::unexpected(unreadableMessage());
        storedSum = qFromLittleEndian<quint32>(bytes.data());
    }
    const quint64 recordBytes = quint64(source.size - headSize - (checked ? checksumSize : 0));
    const quint64 recordCount = head.recordCount;
    // `first` and `count` are in records, `offset` in bytes from the start of the payload. The
    // thread that reads a run fills in the last three fields, which are looked at after all runs
    // are done.
    struct Run {
        qsizetype first, count;
        qint64 offset, size;
        QString error;
        quint32 checksum = 0;
        std::vector<StorageSearchIndex::Part> searchParts;
    };
    std::vector<Run> runs;
    quint64 record = 0, offset = 0;
    for (const auto& [nextRecord, nextOffset] : head.runStarts) {
        // Starts must strictly rise and stay below the totals. So no run here is empty and no two
        // share records, which lets the threads write into one list without locks.
        if (nextRecord <= record || nextRecord >= recordCount || nextOffset <= offset || nextOffset >= recordBytes)
            return std::unexpected(QStringLiteral("The stored scan's runs of records are out of order."));
        runs.push_back({ qsizetype(record), qsizetype(nextRecord - record), headSize + qint64(offset),
            qint64(nextOffset - offset), {}, 0, {} });
        record = nextRecord;
        offset = nextOffset;
    }
    // The last run takes what is left. Without a table it is the only one, and it may hold no
    // records.
    runs.push_back({ qsizetype(record), qsizetype(recordCount - record), headSize + qint64(offset),
        qint64(recordBytes - offset), {}, 0, {} });
    QList<FileRecord> records;
    records.reserve(qsizetype(recordCount));
    // Done between reserve and resize, while the memory is there but holds no records yet; resize
    // then builds them in place without moving it.
    ParallelWork::prepareMemory(records.data(), size_t(records.capacity()) * sizeof(FileRecord));
    records.resize(qsizetype(recordCount));
    FileRecord* out = records.data();
    // The search index is made on the same threads, each run's part while its records are
    // fresh; a payload of one long run has it made afterwards on several threads instead.
    const bool indexInRuns = runs.size() > 1 || recordCount <= quint64(StorageSearchIndex::recordsPerPart);
    // Names take at most a byte or two per stored byte beyond each record's fixed fields.
    const auto searchArena = indexInRuns ? std::make_shared<StorageSearchIndex::Arena>(StorageSearchIndex::Arena::expectedBytes(
        qsizetype(recordCount), qsizetype(std::max<qint64>(qint64(recordBytes) - qint64(recordCount * smallestRecord), 0))))
                                         : nullptr;
    // Each thread reads its runs into one buffer of its own.
    ParallelWork::forEach<QByteArray>(runs.size(), ParallelWork::threadsFor(qsizetype(recordCount), recordsPerRun),
        [&](size_t i, QByteArray& buffer) {
            Run& run = runs[i];
            QByteArrayView bytes;
            if (!source.get(run.offset, run.size, buffer, bytes)) {
                run.error = unreadableMessage();
                return;
            }
            // Summed before the records are read, so a run with faulty records still counts
            // towards the checksum of the whole.
            if (checked)
                run.checksum = checksum(0, bytes);
            Reader reader(bytes);
            if (!readRecords(reader, out + run.first, run.count, checked)) {
                run.error = reader.error;
                return;
            }
            if (!indexInRuns)
                return;
            // Parts are added in record order, the last one shorter when the run does not divide
            // evenly.
            for (qsizetype first = 0; first < run.count; first += StorageSearchIndex::recordsPerPart)
                run.searchParts.emplace_back(searchArena, out + run.first + first,
                    std::min(StorageSearchIndex::recordsPerPart, run.count - first));
        });
    // A run that could not be read has no sum, so the comparison is skipped and its error is
    // reported below. Otherwise a mismatch is reported ahead of faults in records, which may only
    // follow from the damage.
    if (checked && std::none_of(runs.cbegin(), runs.cend(), [](const Run& run) { return run.error == unreadableMessage(); })) {
        for (const Run& run : runs)
            sum = quint32(::crc32_combine(sum, run.checksum, z_off_t(run.size)));
        if (sum != storedSum)
            return std::unexpected(QStringLiteral("The stored scan is damaged: its checksum does not match."));
    }
    // Reports the first faulty run in record order, whichever thread finished first.
    for (const Run& run : runs) {
        if (!run.error.isEmpty())
            return std::unexpected(run.error);
    }
    if (!head.root.startsWith(u'/'))
        return std::unexpected(QStringLiteral("The scope root \"%1\" is not absolute.").arg(head.root));
    ScanSnapshot snapshot(head.id, ScanScope(head.root, head.displayName, head.volume),
        QDateTime::fromMSecsSinceEpoch(head.startedMsecs, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(head.completedMsecs, Qt::UTC), std::move(records), std::move(head.issues));
    // Parts are joined in run order, which is record order. This waits for the finished snapshot
    // because the index is adopted against the records that it now holds.
    if (indexInRuns) {
        std::vector<StorageSearchIndex::Part> parts;
        for (Run& run : runs)
            std::move(run.searchParts.begin(), run.searchParts.end(), std::back_inserter(parts));
        snapshot.lookup().adoptSearchIndex(snapshot.records(), StorageSearchIndex(std::move(parts)));
    } else {
        snapshot.prepareSearch();
    }
    return snapshot;
}

} // namespace

std::expected<ScanSnapshot, QString> decode(QByteArrayView payload)
{
    return decode(Source { payload.size(), payload, nullptr });
}

std::expected<ScanSnapshot, QString> decode(qint64 size, const ReadBytes& read)
{
    // `read` is kept by address for the length of this call and may be called from several threads
    // at once, so it must allow that.
    return decode(Source { size, {}, &read });
}

} // namespace SnapshotPayload
