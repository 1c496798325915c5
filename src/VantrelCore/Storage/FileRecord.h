#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// Device and inode of a file-system object; two records with the same identity are hard links
// of one file.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

size_t qHash(const FileIdentity& identity, size_t seed = 0);

// A modification time to the nanosecond, as the file system keeps it (QDateTime keeps
// milliseconds). Ordered by time.
struct FileTime {
    qint64 seconds = 0; // since 1970-01-01 00:00:00 UTC
    qint32 nanoseconds = 0; // 0 to 999,999,999

    // Whole seconds either side of 1970 that every date computation of the library takes, about
    // 250,000 years.
    static constexpr qint64 secondsLimit = 8'000'000'000'000;

    FileTime() = default;
    constexpr FileTime(qint64 seconds, qint32 nanoseconds) : seconds(seconds), nanoseconds(nanoseconds) { }
    // A date of a caller that works in milliseconds; an invalid date is 1970.
    FileTime(const QDateTime& date);
    static FileTime fromMSecsSinceEpoch(qint64 msecs);

    // In range, with its nanoseconds below a second.
    bool isValid() const;
    // To the millisecond at or before it.
    qint64 toMSecsSinceEpoch() const;
    QDateTime toDateTime() const;

    friend bool operator==(const FileTime&, const FileTime&) = default;
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// Stored as its integer.
enum class FileKind : int {
    file = 0,
    directory = 1,
    package = 2, // a directory with a package extension
    symbolicLink = 3,
    other = 4, // socket, pipe, device
};

std::optional<FileKind> fileKindFromRaw(qint64 raw);
inline size_t qHash(FileKind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }

// Stored as its integer and ordered by it.
enum class RiskLevel : int {
    normal = 0,
    caution = 1,
    high = 2,
    blocked = 3,
};

std::optional<RiskLevel> riskLevelFromRaw(qint64 raw);

// One file-system item of a scan.
struct FileRecord {
    QUuid id;
    std::optional<FileIdentity> identity;
    std::optional<QString> parentPath; // absent only for the scan root
    QString path;
    QString name; // "/" when the last component is empty
    FileKind kind = FileKind::file;
    qint64 logicalBytes = 0;
    qint64 allocatedBytes = 0; // 512-byte blocks times 512
    // A container's own allocation plus everything recorded or folded below it, hard links once;
    // for anything else its allocation, 0 for a hard-link duplicate.
    qint64 aggregateAllocatedBytes = 0;
    std::optional<FileTime> modifiedAt;
    QString fileExtension; // lower case, without the dot
    bool isHidden = false;
    bool isCloudPlaceholder = false; // never on Linux
    bool isHardLinkDuplicate = false;
    RiskLevel risk = RiskLevel::normal;

    bool isContainer() const { return kind == FileKind::directory || kind == FileKind::package; }
    qint64 displayBytes() const { return isContainer() ? aggregateAllocatedBytes : allocatedBytes; }
    QUrl url() const { return QUrl::fromLocalFile(path); }

    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

size_t qHash(const FileRecord& record, size_t seed = 0);
