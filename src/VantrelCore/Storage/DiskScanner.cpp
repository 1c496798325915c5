/*
 * Walks a directory tree and turns it into a path-ordered list of file records whose sizes are
 * added up towards the root, reporting progress through a callback. Up to seven helper threads
 * read folders ahead, while one thread goes through the entries depth first and alone settles
 * hard-link duplicates, counts and issues. When that walk ends the helpers are joined, sizes are
 * summed bottom-up, folders get their place in the final list, and the records are filled in by
 * several threads. Each stage relies on the one before, so the order must stay. The asynchronous
 * entry point runs the same work on the global thread pool.
 */
#include "VantrelCore/Storage/DiskScanner.h"

#include "VantrelCore/Storage/DocumentLibrary.h"
#include "VantrelCore/Storage/MediaLibrary.h"
#include "VantrelCore/Storage/ParallelWork.h"
#include "VantrelCore/Storage/SafetyPolicy.h"
#include "VantrelCore/Storage/ScanStreamState.h"
#include "VantrelCore/Storage/StoragePath.h"
#include "VantrelCore/Storage/TextBlock.h"

#include <QHash>
#include <QRandomGenerator64>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// st_blocks counts 512-byte units on Linux whatever the file system's own block size, so 8 blocks
// are 4096 bytes.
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
        // Byte 0 is the top byte of `low` (shifted by 56 bits), byte 7 the lowest.
        const auto byte = [low](int i) { return uchar(low >> (8 * (7 - i))); };
        // The masks set the four version bits to 4 and the two variant bits to binary 10, so a
        // first byte of 0xFF becomes 0xBF. The other 122 bits stay random.
        return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0FFF) | 0x4000),
            uchar((byte(0) & 0x3F) | 0x80), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7));
    }

private:
    QRandomGenerator64 m_random;
};

// Images, videos and documents keep a record of their own however small they are. If they were
// folded, an index built from the snapshot's records, such as the document library, could not list
// them.
bool isSmallFileKeptVisible(const QString& extension)
{
    return MediaLibraryIndexer::imageExtensions().contains(extension)
        || MediaLibraryIndexer::videoExtensions().contains(extension)
        || DocumentLibraryIndexer::kind(extension).has_value();
}

// What reading a folder found about one of its entries: its status only. Its record is made
// after the walk, straight into its place in the path-ordered list, by several threads.
constexpr int passedOver = -1; // a skipped system folder or a folder met again below itself

struct Status {
    mode_t mode = 0;
    FileIdentity identity;
    qint64 logicalBytes = 0;
    qint64 allocatedBytes = 0;
    FileTime modifiedAt;

    // Size and allocation can differ widely: a sparse file of 1 MiB with 8 blocks has 1048576
    // logical but 4096 allocated bytes.
    static Status of(const struct stat& status)
    {
        return { status.st_mode, { quint64(status.st_dev), quint64(status.st_ino) }, qint64(status.st_size),
            qint64(status.st_blocks) * blockSize,
            FileTime(qint64(status.st_mtim.tv_sec), qint32(status.st_mtim.tv_nsec)) };
    }
};

// One name in a folder. The thread that reads the folder fills it in; later the walk sets
// `duplicate`, and addUp() raises `aggregateBytes`. It owns its child folder, so dropping the root
// folder frees the whole tree.
struct Entry {
    int statusError = 0; // the entry could not be inspected, or passedOver
    bool folded = false;
    bool multiplyLinkedFile = false;
    bool duplicate = false; // a hard link met before, as the walk found
    quint32 nameStart = 0; // into the folder's names
    quint32 nameLength = 0;
    Status status;
    qint64 aggregateBytes = 0; // of a folder, once added up
    std::unique_ptr<struct Folder> child; // a folder the walk enters

    // Failed and passed-over entries have a non-zero statusError. Folded ones get no record
    // either, but their bytes still count through the folder's foldedBytes.
    bool isRecorded() const { return statusError == 0 && !folded; }
};

// A folder the walk enters. Read once, by a worker or by the walk itself; then touched by the
// walk, and last by the one thread that makes its entries' records.
struct Folder {
    // Goes forward only: a compare-exchange from pending to claimed picks the one thread that
    // reads the folder, and `read` publishes the result.
    enum State { pending, claimed, read };

    // Not owning; null for the root, which is how describe() recognises the top level.
    Folder* parent = nullptr;
    QString path;
    // The undecoded name bytes, used for opening the folder; `path` is the text form for records
    // and messages.
    QByteArray pathBytes;
    FileIdentity identity;
    std::atomic<int> state = pending;
    int openError = 0;
    int readError = 0; // the listing stopped part way; the entries read before stay
    // Names one after another, each followed by a zero byte that nameLength leaves out.
    QByteArray names;
    std::vector<Entry> entries; // in directory order
    // Recorded entries and the contents of entered folders, in path order: an entry's index, or
    // its index plus subtreeFlag for what lies below it.
    std::vector<qsizetype> pathOrder;
    qint64 foldedBytes = 0;
    qsizetype recordsBelow = 0; // at every depth
    qsizetype firstSlot = 0; // of the first record below it in the final list

    // A bit far above any real index, with the sign bit left clear. Entry 5 has key 5, its subtree
    // 5 | 2^62, and masking the flag off gives 5 again.
    static constexpr qsizetype subtreeFlag = qsizetype(1) << 62;

    QByteArrayView name(const Entry& entry) const
    {
        // The view points into `names`, so it is valid only once that array has stopped growing.
        // The byte after it is the zero terminator describe() relies on.
        return QByteArrayView(names).sliced(entry.nameStart, entry.nameLength);
    }
};

// Per-thread state of whoever reads folders or makes records.
struct Reader {
    IdSource ids;
    QHash<QString, QString> extensions;
    // Sized on the first folder read, so a Reader that only makes records does not pay for it.
    std::vector<char> buffer;
    std::vector<std::pair<quint32, quint32>> nameSpans; // of the folder being read
    TextBlock text;

    // Hands back the copy stored first, so records with the same extension share one string buffer
    // instead of holding one each.
    QString interned(const QString& text)
    {
        if (text.isEmpty())
            return text;
        const auto found = extensions.constFind(text);
        return found == extensions.constEnd() ? *extensions.insert(text, text) : *found;
    }
};

// Walks the tree with a few threads that read folders ahead, while the walk itself goes through
// the entries in the order a single depth-first walk in directory order would meet them, so
// events, hard-link answers and issues come out as that walk would give them.
class Walk {
public:
    Walk(const ScanScope& scope, const std::function<void(ScanEvent)>& sink) : m_scope(scope), m_emit(sink) { }
    // A cancelled run returns with helpers still waiting on the condition variable. Joining them
    // without setting the stop flag first would hang.
    ~Walk() { stopWorkers(); }

    std::expected<DiskScanner::Outcome, VantrelError> run(const std::function<bool()>& isCancelled)
    {
        m_startedAt = QDateTime::currentDateTimeUtc();
        m_emit(ScanEvent::started(m_scope));
        m_rootPath = m_scope.root;
        const QByteArray rootBytes = StoragePath::toBytes(m_rootPath);
        // access() follows a symbolic link while lstat() below does not, so a link to a readable
        // folder passes here and then yields a single record for the link itself.
        if (!m_rootPath.startsWith(u'/') || ::access(rootBytes.constData(), R_OK) != 0)
            return std::unexpected(VantrelError::accessDenied(DiskScanner::accessDeniedMessage(m_rootPath)));
        m_wholeDisk = m_rootPath == u"/";
        m_mountPoints = SafetyPolicy::mountPoints();

        struct stat status {};
        if (::lstat(rootBytes.constData(), &status) != 0) {
            // Saved before isCancelled() runs, as that call may change errno.
            const int error = errno;
            if (isCancelled())
                return DiskScanner::Outcome::cancelled;
            addIssue(m_rootPath, error);
            return finish({});
        }
        if (isCancelled())
            return DiskScanner::Outcome::cancelled;
        m_rootDevice = status.st_dev;
        const Status rootStatus = Status::of(status);
        // Holds only the root's own allocated bytes for now; aggregate() adds what lies below. "/"
        // serves as its own name because it has no last component.
        m_rootRecord = makeRecord(m_reader, rootStatus, m_rootPath, std::nullopt,
            m_rootPath == u"/" ? m_rootPath : StoragePath::lastComponent(m_rootPath), rootStatus.allocatedBytes, false);
        // Any other kind of root leaves m_root null, and aggregate() then returns the root record
        // alone.
        if (S_ISDIR(status.st_mode)) {
            m_root = std::make_unique<Folder>();
            m_root->path = m_rootPath;
            m_root->pathBytes = rootBytes;
            m_root->identity = rootStatus.identity;
            startWorkers();
            if (!walk(*m_root, isCancelled))
                return DiskScanner::Outcome::cancelled;
            // The queue may still hold pointers to folders the walk read itself. The helpers must
            // be gone before aggregate() frees the tree, or they would touch freed folders.
            stopWorkers();
        }
        return finish(aggregate());
    }

private:
    // Emits the issues before the list is moved into the snapshot. The snapshot keeps up to
    // heldIssueLimit of them, the events stop at emittedIssueLimit. An empty record list is valid
    // and stands for a root that could not be inspected.
    std::expected<DiskScanner::Outcome, VantrelError> finish(QList<FileRecord> records)
    {
        m_emit(ScanEvent::progress({ m_filesSeen, m_allocatedBytesSeen, m_rootPath }));
        for (qsizetype i = 0; i < std::min(m_issues.size(), DiskScanner::emittedIssueLimit); ++i)
            m_emit(ScanEvent::issue(m_issues[i]));
        m_emit(ScanEvent::completed(ScanSnapshot(m_reader.ids.next(), m_scope, m_startedAt,
            QDateTime::currentDateTimeUtc(), std::move(records), std::move(m_issues))));
        return DiskScanner::Outcome::completed;
    }

    // Issues past the limit are dropped silently, which bounds memory on a tree full of unreadable
    // items. An error of 0 gets the general message.
    void addIssue(const QString& path, int error)
    {
        if (m_issues.size() < DiskScanner::heldIssueLimit)
            m_issues.append({ path, error != 0 ? systemText(error) : DiskScanner::uninspectableMessage() });
    }

    // The root already ends in a slash: "/" and "home" give "/home", not "//home".
    static QString childPath(const QString& folder, const QString& name)
    {
        return folder.size() == 1 && folder[0] == u'/' ? u'/' + name : folder + u'/' + name;
    }

    static QString childPath(const Folder& folder, const Entry& entry)
    {
        return childPath(folder.path, StoragePath::fromBytes(folder.name(entry)));
    }

    // Depth first, in directory order; false when cancelled.
    bool walk(Folder& folder, const std::function<bool()>& isCancelled)
    {
        obtain(folder);
        // A folder that could not be opened has no entries, so the loop below does nothing; after
        // a read error it still handles those read so far.
        if (folder.openError != 0)
            addIssue(folder.path, folder.openError);
        if (folder.readError != 0)
            addIssue(folder.path, folder.readError);
        for (Entry& entry : folder.entries) {
            if (isCancelled())
                return false;
            // Passed-over entries raise no issue and are not counted; failed ones raise an issue
            // and are not counted either.
            if (entry.statusError == passedOver)
                continue;
            if (entry.statusError != 0) {
                addIssue(childPath(folder, entry), entry.statusError);
                continue;
            }
            // The first link met carries the bytes. For an 8192-byte file with two names, the
            // first adds 8192 and the second 0, though both count as seen. The answer depends on
            // the order of visits, so it is settled here and not by the helpers.
            if (entry.multiplyLinkedFile) {
                entry.duplicate = m_linkedIdentities.contains(entry.status.identity);
                m_linkedIdentities.insert(entry.status.identity);
            }
            ++m_filesSeen;
            if (!entry.duplicate)
                m_allocatedBytesSeen += entry.status.allocatedBytes;
            if (m_filesSeen == 1 || m_filesSeen % DiskScanner::progressInterval == 0)
                m_emit(ScanEvent::progress({ m_filesSeen, m_allocatedBytesSeen, childPath(folder, entry) }));
            if (entry.folded) {
                if (!entry.duplicate)
                    folder.foldedBytes += entry.status.allocatedBytes;
                continue;
            }
            // Recursion goes as deep as the folders are nested, and a cancellation below unwinds
            // through every level.
            if (entry.child && !walk(*entry.child, isCancelled))
                return false;
        }
        return true;
    }

    // Reads the folder here unless a worker has taken it, then waits for that worker.
    void obtain(Folder& folder)
    {
        int expected = Folder::pending;
        // work() makes the same exchange, so just one of the two threads gets to read the folder.
        if (folder.state.compare_exchange_strong(expected, Folder::claimed, std::memory_order_acq_rel)) {
            read(folder, m_reader);
            return;
        }
        // wait() blocks while the state still equals the value just loaded. The acquire load pairs
        // with the release store in read(), which makes the entries written by the helper visible
        // here.
        while ((expected = folder.state.load(std::memory_order_acquire)) != Folder::read)
            folder.state.wait(expected, std::memory_order_acquire);
    }

    void read(Folder& folder, Reader& reader)
    {
        readEntries(folder, reader);
        // Gathered before the state is published, because from then on the folder belongs to the
        // walking thread.
        std::vector<Folder*> children;
        for (Entry& entry : folder.entries) {
            if (entry.child)
                children.push_back(entry.child.get());
        }
        folder.state.store(Folder::read, std::memory_order_release);
        folder.state.notify_all();
        if (!children.empty() && m_parallel) {
            // Last in, first out, first child on top: workers read ahead in the walk's order.
            std::lock_guard lock(m_queueMutex);
            // Children a, b, c go in as c, b, a, so pop_back() in work() takes a first.
            m_queue.insert(m_queue.end(), children.rbegin(), children.rend());
            m_queueChanged.notify_all();
        }
    }

    void readEntries(Folder& folder, Reader& reader)
    {
        // O_NOFOLLOW makes the open fail if the folder has been replaced by a symbolic link since
        // it was inspected, so the walk does not leave the tree that way.
        const int fd = ::open(folder.pathBytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            folder.openError = errno;
            return;
        }
        if (reader.buffer.empty())
            reader.buffer.resize(256 * 1024);
        for (;;) {
            // One call fills the buffer with many records of varying length; 0 means the end of
            // the listing, a negative value an error.
            const ssize_t got = ::getdents64(fd, reader.buffer.data(), reader.buffer.size());
            if (got < 0)
                folder.readError = errno;
            if (got <= 0)
                break;
            for (ssize_t offset = 0; offset < got;) {
                const auto* item = reinterpret_cast<const struct dirent64*>(reader.buffer.data() + offset);
                // Must come before the `continue` below, or the loop would stay on "." forever.
                offset += item->d_reclen;
                const char* name = item->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                const qsizetype length = qsizetype(std::strlen(name));
                // The start is taken before the name is appended. For "a" and then "bc" the spans
                // are (0, 1) and (2, 2), since the terminator of "a" sits at 1.
                reader.nameSpans.push_back({ quint32(folder.names.size()), quint32(length) });
                // Each name keeps its terminator, for the status call.
                folder.names.append(name, length + 1);
            }
            // A walk that runs to its end has read every folder it enters before the stop flag is
            // set, so only a cancelled scan cuts a listing short, and its tree is discarded.
            if (m_stopping.load(std::memory_order_relaxed))
                break;
        }
        // Built only after the listing, when `names` no longer grows and views into it stay valid.
        folder.entries = std::vector<Entry>(reader.nameSpans.size());
        for (size_t i = 0; i < reader.nameSpans.size(); ++i) {
            folder.entries[i].nameStart = reader.nameSpans[i].first;
            folder.entries[i].nameLength = reader.nameSpans[i].second;
        }
        reader.nameSpans.clear();
        for (Entry& entry : folder.entries) {
            if (m_stopping.load(std::memory_order_relaxed))
                break;
            describe(folder, entry, fd);
        }
        ::close(fd);
        // Needs describe() to have run on the entries, as it looks at their errors, folding and
        // children.
        sortByPath(folder);
    }

    // Settles what becomes of an entry: failed, passed over, folded, recorded and entered, or just
    // recorded.
    void describe(Folder& folder, Entry& entry, int fd)
    {
        const QByteArrayView nameBytes = folder.name(entry);
        struct stat status {};
        // Looking the name up relative to the open folder avoids resolving the whole path again.
        // The flag makes a symbolic link describe itself and not its target.
        if (::fstatat(fd, nameBytes.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // The fallback keeps the value non-zero, since 0 would mean the entry was inspected.
            entry.statusError = errno != 0 ? errno : EIO;
            return;
        }
        entry.status = Status::of(status);
        entry.aggregateBytes = entry.status.allocatedBytes;
        entry.multiplyLinkedFile = S_ISREG(status.st_mode) && status.st_nlink >= 2;
        const bool isDirectory = S_ISDIR(status.st_mode);
        if (isDirectory) {
            // Applies only directly below "/", so /etc is skipped but /home/u/etc is not. A
            // top-level symbolic link such as /bin on many systems is no directory and gets its
            // record.
            if (m_wholeDisk && folder.parent == nullptr
                && DiskScanner::systemSkipList().contains(u'/' + StoragePath::fromBytes(nameBytes))) {
                entry.statusError = passedOver;
                return;
            }
            // A folder that is its own ancestor (a bind mount) is passed over, as is a cycle.
            for (const Folder* above = &folder; above; above = above->parent) {
                if (above->identity == entry.status.identity) {
                    entry.statusError = passedOver;
                    return;
                }
            }
        }
        // Compares allocated bytes, not length: an object file with 4096 allocated bytes is
        // folded, one with exactly 1048576 is not, and a small PDF stays visible.
        if (m_wholeDisk && S_ISREG(status.st_mode) && entry.status.allocatedBytes < DiskScanner::foldLimitBytes
            && !isSmallFileKeptVisible(StoragePath::extension(StoragePath::fromBytes(nameBytes)))) {
            entry.folded = true;
            return;
        }
        // A folder on another file system still gets a record, but without a child only its own
        // blocks count.
        if (isDirectory && status.st_dev == m_rootDevice) {
            entry.child = std::make_unique<Folder>();
            entry.child->parent = &folder;
            entry.child->path = childPath(folder, entry);
            // Starting from an empty array when the parent is "/" avoids a double slash.
            entry.child->pathBytes = folder.pathBytes.size() == 1 ? QByteArray() : folder.pathBytes;
            entry.child->pathBytes.append('/').append(nameBytes);
            entry.child->identity = entry.status.identity;
        }
    }

    // Path order without comparing whole paths: below a folder, an entry sorts by its name and
    // what lies below an entered folder by its name followed by "/".
    static void sortByPath(Folder& folder)
    {
        for (qsizetype i = 0; i < qsizetype(folder.entries.size()); ++i) {
            const Entry& entry = folder.entries[size_t(i)];
            if (!entry.isRecorded())
                continue;
            // An entered folder takes two keys because other names can sort between it and its
            // contents.
            folder.pathOrder.push_back(i);
            if (entry.child)
                folder.pathOrder.push_back(i | Folder::subtreeFlag);
        }
        const char* names = folder.names.constData();
        const auto& entries = folder.entries;
        // With an entered folder "a" beside "a.txt" and "a0", the order is "a", "a.txt", the
        // contents of "a", then "a0", because "." is 46, "/" is 47 and "0" is 48.
        std::sort(folder.pathOrder.begin(), folder.pathOrder.end(), [&](qsizetype a, qsizetype b) {
            const Entry& x = entries[size_t(a & ~Folder::subtreeFlag)];
            const Entry& y = entries[size_t(b & ~Folder::subtreeFlag)];
            const qsizetype common = std::min(x.nameLength, y.nameLength);
            const int order = std::memcmp(names + x.nameStart, names + y.nameStart, size_t(common));
            if (order != 0)
                return order < 0;
            // One name is a prefix of the other; a subtree continues with "/".
            const auto at = [&](const Entry& e, qsizetype key, qsizetype i) -> int {
                // Unsigned, to agree with memcmp() for bytes above 127.
                if (i < qsizetype(e.nameLength))
                    return static_cast<unsigned char>(names[e.nameStart + i]);
                if (i == qsizetype(e.nameLength) && (key & Folder::subtreeFlag))
                    return '/';
                // A name that has ended sorts before any byte, so a folder comes before its
                // contents.
                return -1;
            };
            return at(x, a, common) < at(y, b, common);
        });
    }

    FileRecord makeRecord(Reader& reader, const Status& status, QString path, std::optional<QString> parentPath,
        QString name, qint64 aggregateBytes, bool duplicate) const
    {
        FileRecord r;
        fillRecord(r, reader, status, std::move(path), std::move(parentPath), std::move(name), aggregateBytes, duplicate);
        return r;
    }

    // Changes only the record and the Reader passed in, so several threads can run it at once,
    // each with its own Reader. The fields build on each other: the extension needs the name, the
    // kind needs the extension, and the risk needs path, name and extension.
    void fillRecord(FileRecord& r, Reader& reader, const Status& status, QString path,
        std::optional<QString> parentPath, QString name, qint64 aggregateBytes, bool duplicate) const
    {
        r.id = reader.ids.next();
        r.identity = status.identity;
        r.path = std::move(path);
        r.parentPath = std::move(parentPath);
        r.name = name.isEmpty() ? QStringLiteral("/") : std::move(name);
        r.fileExtension = reader.interned(StoragePath::extension(r.name));
        // A package is a directory told apart by its extension alone; the walk enters it like any
        // other folder.
        if (S_ISLNK(status.mode))
            r.kind = FileKind::symbolicLink;
        else if (S_ISDIR(status.mode))
            r.kind = DiskScanner::packageExtensions().contains(r.fileExtension) ? FileKind::package : FileKind::directory;
        else if (S_ISREG(status.mode))
            r.kind = FileKind::file;
        else
            r.kind = FileKind::other;
        r.logicalBytes = status.logicalBytes;
        r.allocatedBytes = status.allocatedBytes;
        // A duplicate still shows its own allocated size but adds nothing to totals.
        r.aggregateAllocatedBytes = duplicate ? 0 : aggregateBytes;
        // A time no date computation can take (a file touched to the far future) is left out,
        // so that the snapshot still stores and loads.
        r.modifiedAt = status.modifiedAt.isValid() ? std::optional(status.modifiedAt) : std::nullopt;
        r.isHidden = r.name.startsWith(u'.');
        r.isCloudPlaceholder = false;
        r.isHardLinkDuplicate = duplicate;
        r.risk = SafetyPolicy::risk(r.path, r.name, r.fileExtension, m_mountPoints);
    }

    // Adds every item to its folder (folders after their contents) and makes the records in
    // path order.
    QList<FileRecord> aggregate()
    {
        if (!m_root) {
            QList<FileRecord> records;
            records.append(std::move(m_rootRecord));
            return records;
        }
        // Must run before place(), which uses the record counts set here.
        m_rootRecord.aggregateAllocatedBytes += addUp(*m_root);
        std::vector<Folder*> folders;
        place(*m_root, 1, folders);
        QList<FileRecord> records;
        // One more than the records below, for the root itself in slot 0; what lies below starts
        // at slot 1.
        records.reserve(m_root->recordsBelow + 1);
        ParallelWork::prepareMemory(records.data(), size_t(records.capacity()) * sizeof(FileRecord));
        // Stays within the memory reserved above, so the block just prepared is the one being
        // filled.
        records.resize(m_root->recordsBelow + 1);
        FileRecord* out = records.data();
        out[0] = std::move(m_rootRecord);
        makeRecords(folders, out);
        m_root.reset();
        return records;
    }

    static bool isContainer(const Entry& entry) { return S_ISDIR(entry.status.mode); }

    // What lies below the folder: its folded bytes and every recorded entry's contribution.
    static qint64 addUp(Folder& folder)
    {
        qint64 below = folder.foldedBytes;
        qsizetype records = 0;
        for (Entry& entry : folder.entries) {
            if (!entry.isRecorded())
                continue;
            ++records;
            if (entry.child) {
                entry.aggregateBytes += addUp(*entry.child);
                records += entry.child->recordsBelow;
            }
            below += isContainer(entry) ? entry.aggregateBytes : entry.duplicate ? 0 : entry.status.allocatedBytes;
        }
        folder.recordsBelow = records;
        return below;
    }

    // Gives every folder the place of its first record below it, and lists the folders.
    static void place(Folder& folder, qsizetype slot, std::vector<Folder*>& folders)
    {
        folder.firstSlot = slot;
        folders.push_back(&folder);
        for (const qsizetype key : folder.pathOrder) {
            if (key & Folder::subtreeFlag) {
                Folder& child = *folder.entries[size_t(key & ~Folder::subtreeFlag)].child;
                place(child, slot, folders);
                slot += child.recordsBelow;
            } else {
                ++slot;
            }
        }
    }

    // Steps through pathOrder exactly as place() does. If the two ever counted differently,
    // folders would write into each other's slots.
    void makeRecordsOf(Folder& folder, FileRecord* out, Reader& reader) const
    {
        // Every path is the folder's path, a slash and the name; the name is the end of it.
        const QStringView prefix = folder.path.size() == 1 ? QStringView() : QStringView(folder.path);
        qsizetype slot = folder.firstSlot;
        for (const qsizetype key : folder.pathOrder) {
            const Entry& entry = folder.entries[size_t(key & ~Folder::subtreeFlag)];
            if (key & Folder::subtreeFlag) {
                slot += entry.child->recordsBelow;
                continue;
            }
            const QByteArrayView nameBytes = folder.name(entry);
            // Reserves one UTF-16 unit per name byte as an upper limit; take() below keeps only
            // the units the conversion produced.
            char16_t* at = reader.text.reserve(prefix.size() + 1 + nameBytes.size());
            if (!prefix.isEmpty())
                std::memcpy(at, prefix.utf16(), size_t(prefix.size()) * sizeof(char16_t));
            // Below "/" the prefix is empty, so this slash is the start of the path.
            at[prefix.size()] = u'/';
            const qsizetype nameSize = StoragePath::fromBytes(nameBytes, at + prefix.size() + 1);
            QString path = reader.text.take(prefix.size() + 1 + nameSize);
            QString name = reader.text.share(at + prefix.size() + 1, nameSize);
            fillRecord(out[slot++], reader, entry.status, std::move(path), folder.path, std::move(name),
                entry.aggregateBytes, entry.duplicate);
        }
    }

    // Folders are shared out to a few threads; each record has its own place, so they never meet.
    void makeRecords(const std::vector<Folder*>& folders, FileRecord* out) const
    {
        ParallelWork::forEach<Reader>(folders.size(), ParallelWork::threadsFor(m_root->recordsBelow, 4096),
            [&](size_t i, Reader& reader) { makeRecordsOf(*folders[i], out, reader); });
    }

    void startWorkers()
    {
        // The walking thread counts as one: 4 cores give 3 helpers, 16 give 7, and a single core
        // gives none, so the walk reads every folder itself.
        const int count = std::clamp(QThread::idealThreadCount(), 1, 8) - 1;
        // Set before the first helper starts, which is why read() may look at it without the lock.
        m_parallel = count > 0;
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    void stopWorkers()
    {
        {
            // Setting the flag under the lock keeps a helper from missing the wake-up between
            // testing its condition and going to sleep.
            std::lock_guard lock(m_queueMutex);
            m_stopping.store(true, std::memory_order_relaxed);
            m_queueChanged.notify_all();
        }
        // Done after the lock is released, as waking helpers need it. A second call, from the
        // destructor, finds no threads left.
        m_threads.clear(); // joins
    }

    void work()
    {
        Reader reader;
        for (;;) {
            Folder* folder = nullptr;
            {
                std::unique_lock lock(m_queueMutex);
                m_queueChanged.wait(lock, [this] { return m_stopping.load(std::memory_order_relaxed) || !m_queue.empty(); });
                if (m_stopping.load(std::memory_order_relaxed))
                    return;
                folder = m_queue.back();
                m_queue.pop_back();
            }
            // The walk may have read this folder while it was queued; the exchange then fails and
            // the folder is dropped.
            int expected = Folder::pending;
            if (folder->state.compare_exchange_strong(expected, Folder::claimed, std::memory_order_acq_rel))
                read(*folder, reader);
        }
    }

    // References, so the scope and the callback must outlive the walk.
    const ScanScope& m_scope;
    const std::function<void(ScanEvent)>& m_emit;
    QDateTime m_startedAt;
    QString m_rootPath;
    bool m_wholeDisk = false;
    dev_t m_rootDevice = 0;
    QSet<QString> m_mountPoints;
    // Used by the walking thread only; each helper has a Reader of its own.
    Reader m_reader;
    FileRecord m_rootRecord;
    std::unique_ptr<Folder> m_root;
    QSet<FileIdentity> m_linkedIdentities;
    QList<ScanIssue> m_issues;
    // The root itself is not counted here, nor are its bytes in the next field.
    qint64 m_filesSeen = 0;
    qint64 m_allocatedBytesSeen = 0;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    // Guarded by m_queueMutex; the pointers lead into the tree owned by m_root.
    std::vector<Folder*> m_queue;
    std::atomic<bool> m_stopping = false;
    bool m_parallel = false;
    std::vector<std::jthread> m_threads;
};

} // namespace

ScanStream DiskScanner::scan(const ScanScope& scope) const
{
    auto state = std::make_shared<ScanStream::State>();
    // The scope is captured by value because the task may outlive the caller's; the state is
    // shared with the returned stream. A cancelled scan finishes without an error, just like a
    // completed one.
    QThreadPool::globalInstance()->start([state, scope] {
        const auto result = performScan(scope, [&state](ScanEvent event) { state->push(std::move(event)); },
            [&state] { return state->cancelled.load(std::memory_order_relaxed); });
        state->finish(result ? std::nullopt : std::optional(result.error()));
    });
    return ScanStream(state);
}

// Both callbacks run on the calling thread only, so they need no locking against the helpers.
std::expected<DiskScanner::Outcome, VantrelError> DiskScanner::performScan(const ScanScope& scope,
    const std::function<void(ScanEvent)>& sink, const std::function<bool()>& isCancelled)
{
    Walk walk(scope, sink);
    return walk.run(isCancelled);
}

// Lower case and without the dot, matched exactly as written. The static is initialised once even
// when several record-making threads arrive together.
const QSet<QString>& DiskScanner::packageExtensions()
{
    static const QSet<QString> extensions = { "app", "appex", "bundle", "framework", "plugin", "prefpane", "qlgenerator" };
    return extensions;
}

// Full paths of top-level folders; an entry deeper down would have no effect, since describe()
// compares only the names directly below "/".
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
