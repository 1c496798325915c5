#include "VantrelCore/Storage/DiskScanner.h"

#include "VantrelCore/Storage/DocumentLibrary.h"
#include "VantrelCore/Storage/MediaLibrary.h"
#include "VantrelCore/Storage/SafetyPolicy.h"
#include "VantrelCore/Storage/ScanStreamState.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QHash>
#include <QRandomGenerator64>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 blockSize = 512;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Fresh random (version 4) ids without a system call per record.
class IdSource {
public:
    IdSource() : m_random(QRandomGenerator::system()->generate64()) { }

    QUuid next()
    {
        const quint64 high = m_random.generate64();
        const quint64 low = m_random.generate64();
        const auto byte = [low](int i) { return uchar(low >> (8 * (7 - i))); };
        return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0FFF) | 0x4000),
            uchar((byte(0) & 0x3F) | 0x80), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7));
    }

private:
    QRandomGenerator64 m_random;
};

bool isSmallFileKeptVisible(const QString& extension)
{
    return MediaLibraryIndexer::imageExtensions().contains(extension)
        || MediaLibraryIndexer::videoExtensions().contains(extension)
        || DocumentLibraryIndexer::kind(extension).has_value();
}

class Walk {
public:
    Walk(const ScanScope& scope, const std::function<void(ScanEvent)>& sink) : m_scope(scope), m_emit(sink) { }
    ~Walk()
    {
        if (m_fts)
            ::fts_close(m_fts);
    }

    std::expected<DiskScanner::Outcome, VantrelError> run(const std::function<bool()>& isCancelled)
    {
        m_startedAt = QDateTime::currentDateTimeUtc();
        m_emit(ScanEvent::started(m_scope));
        m_rootPath = m_scope.root;
        const QByteArray rootBytes = StoragePath::toBytes(m_rootPath);
        if (!m_rootPath.startsWith(u'/') || ::access(rootBytes.constData(), R_OK) != 0)
            return std::unexpected(VantrelError::accessDenied(DiskScanner::accessDeniedMessage(m_rootPath)));
        m_wholeDisk = m_rootPath == u"/";

        QByteArray rootArgument = rootBytes;
        char* const roots[] = { rootArgument.data(), nullptr };
        m_fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
        if (!m_fts)
            return std::unexpected(VantrelError::unavailable(DiskScanner::unavailableMessage()));

        for (;;) {
            // Only an empty answer says anything through errno.
            errno = 0;
            FTSENT* entry = ::fts_read(m_fts);
            if (!entry) {
                if (errno != 0)
                    return std::unexpected(VantrelError::unavailable(systemText(errno)));
                break;
            }
            if (isCancelled())
                return DiskScanner::Outcome::cancelled;
            handle(entry);
        }

        m_emit(ScanEvent::progress({ m_filesSeen, m_allocatedBytesSeen, m_rootPath }));
        for (qsizetype i = 0; i < std::min(m_issues.size(), DiskScanner::emittedIssueLimit); ++i)
            m_emit(ScanEvent::issue(m_issues[i]));
        QList<FileRecord> records = aggregate();
        m_emit(ScanEvent::completed(ScanSnapshot(m_ids.next(), m_scope, m_startedAt, QDateTime::currentDateTimeUtc(),
            std::move(records), std::move(m_issues))));
        return DiskScanner::Outcome::completed;
    }

private:
    void handle(FTSENT* entry)
    {
        switch (entry->fts_info) {
        case FTS_D:
            if (m_wholeDisk && DiskScanner::systemSkipList().contains(entryPath(entry))) {
                ::fts_set(m_fts, entry, FTS_SKIP);
                return;
            }
            handleItem(entry);
            return;
        case FTS_F:
        case FTS_SL:
        case FTS_SLNONE:
        case FTS_DEFAULT:
            handleItem(entry);
            return;
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS:
            if (m_issues.size() < DiskScanner::heldIssueLimit) {
                m_issues.append({ entryPath(entry),
                    entry->fts_errno != 0 ? systemText(entry->fts_errno) : DiskScanner::uninspectableMessage() });
            }
            return;
        default:
            return;
        }
    }

    QString entryPath(const FTSENT* entry) const
    {
        return StoragePath::fromBytes(QByteArrayView(entry->fts_path, entry->fts_pathlen));
    }

    void handleItem(FTSENT* entry)
    {
        const struct stat* status = entry->fts_statp;
        if (!status)
            return;
        FileRecord record = makeRecord(entry, *status);
        const bool isRoot = !record.parentPath;
        const bool fold = m_wholeDisk && !isRoot && record.kind == FileKind::file
            && record.allocatedBytes < DiskScanner::foldLimitBytes && !isSmallFileKeptVisible(record.fileExtension);
        if (!isRoot) {
            ++m_filesSeen;
            if (!record.isHardLinkDuplicate)
                m_allocatedBytesSeen += record.allocatedBytes;
            if (m_filesSeen == 1 || m_filesSeen % DiskScanner::progressInterval == 0)
                m_emit(ScanEvent::progress({ m_filesSeen, m_allocatedBytesSeen, record.path }));
        }
        if (fold) {
            // A folded file adds its bytes to its folder, which the walk recorded before it.
            if (!record.isHardLinkDuplicate && m_lastParent >= 0)
                m_records[m_lastParent].aggregateAllocatedBytes += record.allocatedBytes;
            return;
        }
        if (entry->fts_info == FTS_D) {
            if (m_openFolders.size() <= entry->fts_level)
                m_openFolders.resize(entry->fts_level + 1);
            m_openFolders[entry->fts_level] = m_records.size();
        }
        m_parentIndex.append(m_lastParent);
        m_pathSpans.append({ m_pathBytes.size(), qsizetype(entry->fts_pathlen) });
        m_pathBytes.append(entry->fts_path, entry->fts_pathlen);
        m_records.append(std::move(record));
    }

    FileRecord makeRecord(const FTSENT* entry, const struct stat& status)
    {
        FileRecord r;
        r.id = m_ids.next();
        r.identity = FileIdentity { quint64(status.st_dev), quint64(status.st_ino) };
        r.path = entryPath(entry);
        const bool isRoot = entry->fts_level == FTS_ROOTLEVEL;
        if (isRoot) {
            m_lastParent = -1;
            r.name = r.path == u"/" ? r.path : StoragePath::lastComponent(r.path);
        } else {
            r.name = StoragePath::fromBytes(QByteArrayView(entry->fts_name, entry->fts_namelen));
            // Folders come before their contents, so the parent's record holds the same text;
            // sharing it saves a copy per record.
            m_lastParent = m_openFolders.value(entry->fts_level - 1, -1);
            r.parentPath = m_lastParent >= 0 ? m_records[m_lastParent].path : StoragePath::parent(r.path);
        }
        if (r.name.isEmpty())
            r.name = QStringLiteral("/");
        r.fileExtension = interned(StoragePath::extension(r.name));
        if (S_ISLNK(status.st_mode))
            r.kind = FileKind::symbolicLink;
        else if (S_ISDIR(status.st_mode))
            r.kind = DiskScanner::packageExtensions().contains(r.fileExtension) ? FileKind::package : FileKind::directory;
        else if (S_ISREG(status.st_mode))
            r.kind = FileKind::file;
        else
            r.kind = FileKind::other;
        r.logicalBytes = status.st_size;
        r.allocatedBytes = qint64(status.st_blocks) * blockSize;
        if (r.kind == FileKind::file && status.st_nlink >= 2) {
            const FileIdentity identity = *r.identity;
            r.isHardLinkDuplicate = m_linkedIdentities.contains(identity);
            m_linkedIdentities.insert(identity);
        }
        r.aggregateAllocatedBytes = r.isHardLinkDuplicate ? 0 : r.allocatedBytes;
        r.modifiedAt = QDateTime::fromMSecsSinceEpoch(
            qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
        r.isHidden = r.name.startsWith(u'.');
        r.isCloudPlaceholder = false;
        r.risk = SafetyPolicy::risk(r.path, r.name, r.fileExtension);
        return r;
    }

    QString interned(const QString& text)
    {
        if (text.isEmpty())
            return text;
        const auto found = m_extensions.constFind(text);
        return found == m_extensions.constEnd() ? *m_extensions.insert(text, text) : *found;
    }

    // Adds every item to its folder and orders the records by path. The walk met every folder
    // before its contents, so going backwards completes each folder before its own folder.
    QList<FileRecord> aggregate()
    {
        for (qsizetype i = m_records.size() - 1; i > 0; --i) {
            const qsizetype parent = m_parentIndex[i];
            if (parent < 0)
                continue;
            const FileRecord& record = m_records[i];
            const qint64 contribution = record.isContainer() ? record.aggregateAllocatedBytes
                : record.isHardLinkDuplicate                 ? 0
                                                             : record.allocatedBytes;
            m_records[parent].aggregateAllocatedBytes += contribution;
        }
        // Byte order of the paths, which is code-point order for UTF-8 names.
        QList<qsizetype> order(m_records.size());
        std::iota(order.begin(), order.end(), 0);
        const char* bytes = m_pathBytes.constData();
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const auto [aStart, aLength] = m_pathSpans[a];
            const auto [bStart, bLength] = m_pathSpans[b];
            const int common = std::memcmp(bytes + aStart, bytes + bStart, size_t(std::min(aLength, bLength)));
            return common != 0 ? common < 0 : aLength < bLength;
        });
        QList<FileRecord> sorted;
        sorted.reserve(m_records.size());
        for (const qsizetype i : order)
            sorted.append(std::move(m_records[i]));
        m_records = {};
        return sorted;
    }

    const ScanScope& m_scope;
    const std::function<void(ScanEvent)>& m_emit;
    FTS* m_fts = nullptr;
    QDateTime m_startedAt;
    QString m_rootPath;
    bool m_wholeDisk = false;
    IdSource m_ids;
    QList<FileRecord> m_records;
    QList<qsizetype> m_parentIndex; // per record; -1 for the root
    QList<qsizetype> m_openFolders; // record index of the folder open at each depth
    qsizetype m_lastParent = -1;    // of the record made last
    QByteArray m_pathBytes;
    QList<std::pair<qsizetype, qsizetype>> m_pathSpans; // per record, into m_pathBytes
    QSet<FileIdentity> m_linkedIdentities;
    QHash<QString, QString> m_extensions;
    QList<ScanIssue> m_issues;
    qint64 m_filesSeen = 0;
    qint64 m_allocatedBytesSeen = 0;
};

} // namespace

ScanStream DiskScanner::scan(const ScanScope& scope) const
{
    auto state = std::make_shared<ScanStream::State>();
    QThreadPool::globalInstance()->start([state, scope] {
        const auto result = performScan(scope, [&state](ScanEvent event) { state->push(std::move(event)); },
            [&state] { return state->cancelled.load(std::memory_order_relaxed); });
        state->finish(result ? std::nullopt : std::optional(result.error()));
    });
    return ScanStream(state);
}

std::expected<DiskScanner::Outcome, VantrelError> DiskScanner::performScan(const ScanScope& scope,
    const std::function<void(ScanEvent)>& sink, const std::function<bool()>& isCancelled)
{
    Walk walk(scope, sink);
    return walk.run(isCancelled);
}

const QSet<QString>& DiskScanner::packageExtensions()
{
    static const QSet<QString> extensions = { "app", "appex", "bundle", "framework", "plugin", "prefpane", "qlgenerator" };
    return extensions;
}

const QSet<QString>& DiskScanner::systemSkipList()
{
    static const QSet<QString> paths = { "/proc", "/sys", "/dev", "/run", "/boot", "/usr", "/bin", "/sbin", "/lib",
        "/lib32", "/lib64", "/libx32", "/etc", "/var", "/snap", "/lost+found", "/media", "/mnt" };
    return paths;
}

QString DiskScanner::accessDeniedMessage(const QString& rootPath)
{
    return QStringLiteral("Vantrel cannot read ") + rootPath
        + QStringLiteral(". Check that your user may read it and try again.");
}

QString DiskScanner::unavailableMessage()
{
    return QStringLiteral("The selected location could not be scanned.");
}

QString DiskScanner::uninspectableMessage()
{
    return QStringLiteral("The item could not be inspected.");
}
