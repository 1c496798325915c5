/*
 * Keeps an index of the names, sizes, dates and kinds of the files below a home folder and answers
 * searches from it. One object on its own thread makes every change: it loads the kept index, has
 * the home scanned, applies the watcher's changes and saves the result. It swaps or edits the
 * index under an exclusive lock, while searches and counts hold a shared one. Scans fill a private
 * buffer and hand it back to that thread as a queued call. A search picks candidates from memory,
 * then reads each from disk before it counts.
 */
#include "LauncherCore/FileSearch/FileIndex.h"

#include "LauncherCore/FileQuery/FileQueryMatcher.h"
#include "LauncherCore/FileSearch/HomeFolderRules.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFileIndex, "com.vantrel.launcher.files")

using namespace std::chrono_literals;

namespace {

// Stands for no entry: it ends the lists of children and is the parent of the root. In the column
// "original" it means that the name on disk equals the folded one.
constexpr quint32 none = std::numeric_limits<quint32>::max();
constexpr int maxDefaultThreads = 8;
// Changes are written out at most this often; the index is read from the folder again on start
// in any case, so a lost write costs only time.
constexpr auto saveDelay = 30s;
// Below this many entries a search is quicker on one thread.
constexpr size_t parallelSearchFrom = 50'000;
constexpr char fileMagic[8] = { 'V', 'T', 'F', 'I', 'N', 'D', 'E', 'X' };
// decode refuses a file with another number, so it has to change together with the layout that
// save writes or the meaning of the flags.
constexpr quint32 fileVersion = 1;

// Bits combined in one byte per entry. save writes them as they are, so their values belong to the
// file format. An entry whose byte is 0 is free.
enum Flag : quint8 {
    alive = 1,
    directory = 2, // a folder, or a link to one
    linked = 4,
    unwatched = 8, // a folder whose entries are not held: a search walks it
};

qint64 milliseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name as name terms are compared with it (see FileQueryMatcher::folded), as UTF-8.
std::string foldedName(std::string_view name)
{
    // For ASCII this equals the full folding, as there are no marks to remove. Both ways must
    // agree, because search compares these names with terms folded by FileQueryMatcher.
    if (isAscii(name)) {
        std::string folded(name);
        for (char& c : folded)
            c = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
        return folded;
    }
    const QByteArray folded = FileQueryMatcher::folded(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())))).toUtf8();
    return std::string(folded.constData(), size_t(folded.size()));
}

std::string_view viewOf(const QByteArray& bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); }

// Kinds by MIME type from the name; the database is asked once per type.
class KindReader {
public:
    // The cache has no lock, so each scanning thread and the keeper use a reader of their own.
    quint16 kindsOf(std::string_view name)
    {
        const QMimeType mime = m_database.mimeTypeForFile(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))),
                                                          QMimeDatabase::MatchExtension);
        auto known = m_kinds.constFind(mime.name());
        if (known == m_kinds.cend())
            known = m_kinds.insert(mime.name(), FileQueryMatcher::kindsOf(mime));
        return *known;
    }

private:
    QMimeDatabase m_database;
    QHash<QString, quint16> m_kinds;
};

// One entry read from disk by a scan.
struct Record {
    quint32 parent = none; // index in the scan; none for the folder scanned
    quint8 flags = alive;
    quint16 kinds = 0;
    qint64 size = 0;
    qint64 mtime = 0;
    // Stays -1 for a folder without a watch and for everything that is not a folder.
    int watch = -1;
    std::string name;
};

struct Scan {
    std::string path;   // the folder scanned
    quint32 attach = none; // the folder entry it goes under; none for the home folder
    std::string name;   // its name there
    quint64 generation = 0; // of the home scan whose entries `attach` counts in
    std::vector<Record> records; // [0] is the folder itself
};

} // namespace

// Entries are numbers into columns of equal length, and entry 0 is the root. The children of a
// folder form a linked list through firstChild and nextSibling. Paths are not stored but put
// together from the parents, so moving a folder changes nothing in the entries below it.
struct FileIndex::Data {
    std::string root;
    dev_t device = 0;

    // One slot per entry, side by side.
    std::vector<quint32> parent, firstChild, nextSibling, slot, original;
    std::vector<qint64> size, mtime;
    std::vector<quint16> kinds;
    std::vector<quint8> flags;
    // Numbers of removed entries, given out again by add. A number remembered across a removal may
    // thus come to mean another file.
    std::vector<quint32> freeEntries;
    qint64 aliveCount = 0;

    // Folded names back to back, each ended by a NUL, so one search over all of them finds every
    // entry holding a term; a slot is where one name starts, and whose it is.
    std::string folded;
    // Slots are only appended, so their starts ascend; search relies on that to find the name
    // around a hit.
    std::vector<quint32> slotStart, slotEntry;
    qint64 deadNameBytes = 0;
    // Names as they are on disk, NUL-ended, for the entries whose folded name differs.
    std::string originals;

    QHash<int, quint32> folderOfWatch;
    QHash<quint32, int> watchOfFolder;
    QSet<quint32> unwatchedFolders;

    bool isAlive(quint32 entry) const { return entry < flags.size() && (flags[entry] & alive); }

    std::string_view foldedOf(quint32 entry) const
    {
        const quint32 start = slotStart[slot[entry]];
        return std::string_view(folded.data() + start, std::strlen(folded.data() + start));
    }

    // The view points into the name buffers, so it holds only until the next name is added or the
    // buffers are compacted.
    std::string_view nameOf(quint32 entry) const
    {
        if (original[entry] == none)
            return foldedOf(entry);
        const char* start = originals.data() + original[entry];
        return std::string_view(start, std::strlen(start));
    }

    // Adds the name at the end and points the entry at it; an entry that already has a name needs
    // dropName first. "Tax" puts "tax" in the folded buffer and, as the two differ, "Tax" in the
    // originals; a name that is already folded is stored once.
    void setName(quint32 entry, std::string_view name)
    {
        const std::string fold = foldedName(name);
        slot[entry] = quint32(slotStart.size());
        slotStart.push_back(quint32(folded.size()));
        slotEntry.push_back(entry);
        folded.append(fold).push_back('\0');
        if (fold == name) {
            original[entry] = none;
        } else {
            original[entry] = quint32(originals.size());
            originals.append(name).push_back('\0');
        }
    }

    void dropName(quint32 entry)
    {
        // Overwritten in place, so that the offsets of all the other names stay right. The room
        // comes back with compactNamesIfWasteful.
        char* start = folded.data() + slotStart[slot[entry]];
        const size_t length = std::strlen(start);
        std::memset(start, 0, length); // a dead name never matches again
        deadNameBytes += qint64(length) + 1;
    }

    // Puts the entry at the head of its parent's children and registers its watch. The name is
    // passed apart from the record, since the folder a scan starts from gets its name from the
    // scan.
    quint32 add(quint32 parentEntry, std::string_view name, const Record& record)
    {
        quint32 entry;
        if (!freeEntries.empty()) {
            entry = freeEntries.back();
            freeEntries.pop_back();
        } else {
            entry = quint32(flags.size());
            for (auto* column : { &parent, &firstChild, &nextSibling, &slot, &original })
                column->push_back(none);
            size.push_back(0);
            mtime.push_back(0);
            kinds.push_back(0);
            flags.push_back(0);
        }
        parent[entry] = parentEntry;
        firstChild[entry] = none;
        nextSibling[entry] = none;
        size[entry] = record.size;
        mtime[entry] = record.mtime;
        kinds[entry] = record.kinds;
        flags[entry] = record.flags | alive;
        setName(entry, name);
        if (parentEntry != none) {
            nextSibling[entry] = firstChild[parentEntry];
            firstChild[parentEntry] = entry;
        }
        if (record.watch >= 0) {
            folderOfWatch.insert(record.watch, entry);
            watchOfFolder.insert(entry, record.watch);
        }
        if (record.flags & unwatched)
            unwatchedFolders.insert(entry);
        ++aliveCount;
        return entry;
    }

    // Takes the entry out of its parent's list, walking the siblings if it is not the first. Its
    // own links are left alone: remove frees the entry, and reparent sets them anew.
    void unlink(quint32 entry)
    {
        const quint32 p = parent[entry];
        if (p == none)
            return;
        if (firstChild[p] == entry) {
            firstChild[p] = nextSibling[entry];
            return;
        }
        for (quint32 at = firstChild[p]; at != none; at = nextSibling[at]) {
            if (nextSibling[at] == entry) {
                nextSibling[at] = nextSibling[entry];
                return;
            }
        }
    }

    // Removes the entry and all below it; their watches end. Calls `removedFolder` for each folder.
    template<typename OnFolder>
    void remove(quint32 entry, FolderWatcher* watcher, OnFolder&& removedFolder)
    {
        unlink(entry);
        std::vector<quint32> stack { entry };
        while (!stack.empty()) {
            const quint32 at = stack.back();
            stack.pop_back();
            // Children go on the stack before this entry's links are cleared, while their own
            // sibling links are still whole.
            for (quint32 child = firstChild[at]; child != none; child = nextSibling[child])
                stack.push_back(child);
            if (flags[at] & directory) {
                if (const auto watch = watchOfFolder.find(at); watch != watchOfFolder.end()) {
                    if (watcher)
                        watcher->unwatch(*watch);
                    folderOfWatch.remove(*watch);
                    watchOfFolder.erase(watch);
                }
                unwatchedFolders.remove(at);
                removedFolder(at);
            }
            dropName(at);
            flags[at] = 0;
            firstChild[at] = none;
            freeEntries.push_back(at);
            --aliveCount;
        }
    }

    // The entry keeps its number, its children and its watch. newParent must be a folder in the
    // index that does not lie below the entry, or the tree would have a loop.
    void reparent(quint32 entry, quint32 newParent, std::string_view name)
    {
        unlink(entry);
        dropName(entry);
        setName(entry, name);
        parent[entry] = newParent;
        nextSibling[entry] = firstChild[newParent];
        firstChild[newParent] = entry;
    }

    // Compares the exact bytes on disk, upper and lower case included, with one child after
    // another.
    quint32 child(quint32 folder, std::string_view name) const
    {
        for (quint32 at = firstChild[folder]; at != none; at = nextSibling[at]) {
            if (nameOf(at) == name)
                return at;
        }
        return none;
    }

    std::string path(quint32 entry) const
    {
        std::vector<std::string_view> names;
        // Stops at the root, whose own name is empty and for which the stored root path stands. A
        // file a.txt in docs collects "a.txt" and "docs", read backwards as root/docs/a.txt.
        for (quint32 at = entry; at != none && parent[at] != none; at = parent[at])
            names.push_back(nameOf(at));
        std::string result = root;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            result.append("/").append(*name);
        return result;
    }

    // Rewrites the names without the dead ones once they take more room than the living.
    void compactNamesIfWasteful()
    {
        // Both limits must be reached. With 3,000,000 bytes of names, 1,200,000 dead ones are not
        // enough, as twice that is still less; 1,500,000 are.
        if (deadNameBytes < 1'000'000 || deadNameBytes * 2 < qint64(folded.size()))
            return;
        // The old buffers are moved aside because setName fills the members anew while names are
        // still read from the old ones. An entry's slot keeps its old number until setName
        // replaces it, so it still fits oldStart.
        std::string oldFolded = std::move(folded);
        std::string oldOriginals = std::move(originals);
        const std::vector<quint32> oldStart = std::move(slotStart);
        folded.clear();
        originals.clear();
        slotStart.clear();
        slotEntry.clear();
        deadNameBytes = 0;
        for (quint32 entry = 0; entry < flags.size(); ++entry) {
            if (!(flags[entry] & alive))
                continue;
            const std::string name(original[entry] == none ? oldFolded.data() + oldStart[slot[entry]]
                                                           : oldOriginals.data() + original[entry]);
            setName(entry, name);
        }
    }

    qint64 bytes() const
    {
        // Counts what the vectors have reserved, not what they use. The hashes are taken at a flat
        // size per element, so the sum is an estimate.
        const auto of = [](const auto& v) { return qint64(v.capacity() * sizeof(v[0])); };
        return of(parent) + of(firstChild) + of(nextSibling) + of(slot) + of(original) + of(size) + of(mtime) + of(kinds)
               + of(flags) + of(freeEntries) + of(slotStart) + of(slotEntry) + qint64(folded.capacity())
               + qint64(originals.capacity()) + (folderOfWatch.size() + watchOfFolder.size()) * 32
               + unwatchedFolders.size() * 16;
    }
};

namespace {

// Reads a folder and everything below it that the walk would enter, on several threads,
// watching each folder before reading it so nothing made meanwhile goes unseen.
class Scanner {
public:
    Scanner(Scan& scan, dev_t device, bool isHome, FolderWatcher* watcher, int threads, const std::atomic<bool>& stopping)
        : m_scan(scan), m_device(device), m_isHome(isHome), m_watcher(watcher), m_threads(threads), m_stopping(stopping)
    {
    }

    void run()
    {
        Record start;
        start.flags = alive | directory;
        struct stat info {};
        if (::stat(m_scan.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            // Flags of 0 mark a record that finishScan leaves out, so a missing folder yields no
            // entry.
            start.flags = 0;
            m_scan.records.push_back(std::move(start));
            return;
        }
        start.mtime = milliseconds(info.st_mtim);
        m_scan.records.push_back(std::move(start));
        m_folders.push_back({ m_scan.path, 0 });
        std::vector<std::thread> workers;
        // The calling thread works too: with 4 threads, 3 are started here. All are joined before
        // run returns, and from then on the records can be read without the lock.
        for (int i = 1; i < m_threads; ++i)
            workers.emplace_back([this] { work(); });
        work();
        for (std::thread& worker : workers)
            worker.join();
    }

private:
    struct Folder {
        std::string path;
        quint32 record;
    };

    // Takes a folder from the queue, reads it without the lock and then stores what it found under
    // the lock. Folders found go on the queue for whichever thread is free.
    void work()
    {
        KindReader kinds;
        std::vector<Record> found;
        std::vector<std::string> foundFolders;
        for (;;) {
            Folder folder;
            {
                std::unique_lock lock(m_mutex);
                // An empty queue alone is not the end, since a folder being read can still add
                // more. Only with nothing in flight as well is the scan over.
                m_wake.wait(lock, [&] { return !m_folders.empty() || m_inFlight == 0 || m_stopping; });
                if (m_folders.empty() || m_stopping)
                    break;
                folder = std::move(m_folders.front());
                m_folders.pop_front();
                // Raised under the same lock that takes the folder, or another thread could see no
                // work and nothing in flight and leave early.
                ++m_inFlight;
            }
            found.clear();
            foundFolders.clear();
            int watch = -1;
            const quint8 folderFlags = read(folder, kinds, found, foundFolders, watch);
            {
                std::lock_guard lock(m_mutex);
                // This reference is done with before the records grow below, which may move them
                // in memory.
                Record& record = m_scan.records[folder.record];
                record.flags = folderFlags;
                record.watch = watch;
                for (size_t i = 0; i < found.size(); ++i) {
                    found[i].parent = folder.record;
                    // The size of the records is the number this folder gets when it is pushed
                    // just below, so the queue has to be filled first. Links are not queued and
                    // thus never entered, which also keeps link loops out.
                    if (found[i].flags & directory && !(found[i].flags & linked))
                        m_folders.push_back({ std::move(foundFolders[i]), quint32(m_scan.records.size()) });
                    m_scan.records.push_back(std::move(found[i]));
                }
                --m_inFlight;
                m_wake.notify_all();
            }
        }
        std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }

    // The folder's own flags once read; its entries go to `found`.
    quint8 read(const Folder& folder, KindReader& kinds, std::vector<Record>& found, std::vector<std::string>& foundFolders,
               int& watch)
    {
        const bool isRoot = folder.record == 0;
        // A folder that cannot be opened is no result, as in the walk.
        const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return 0;
        // A folder on another device is a mount inside the home and stays out. A cache tag keeps a
        // folder out too, except for the home folder itself.
        struct stat folderInfo {};
        if (::fstat(fd, &folderInfo) != 0 || folderInfo.st_dev != m_device
            || (!(isRoot && m_isHome) && ::faccessat(fd, HomeFolderRules::cacheTag, F_OK, AT_SYMLINK_NOFOLLOW) == 0)) {
            ::close(fd);
            return 0; // not part of the home's files after all
        }
        // Without a watcher, folders are read all the same. When a watch is refused, the folder is
        // kept but not read, and search hands its path to the caller.
        if (m_watcher) {
            const auto watched = m_watcher->watch(QByteArray::fromStdString(folder.path));
            if (!watched) {
                ::close(fd);
                return alive | directory | unwatched;
            }
            watch = *watched;
        }
        // From here on the directory stream owns fd, and closedir closes it; a return before that
        // has to close it itself.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return alive | directory;
        }
        const bool inHome = isRoot && m_isHome;
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (HomeFolderRules::isHidden(name))
                continue;
            unsigned char type = entry->d_type;
            struct stat info {};
            // Files need their size and date and folders their device, so both are read here; for
            // DT_UNKNOWN, which some file systems report, this also tells the type.
            if (type == DT_UNKNOWN || type == DT_DIR || type == DT_REG) {
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            Record record;
            record.name = name;
            if (type == DT_DIR) {
                if (HomeFolderRules::isSkippedFolder(name, inHome) || info.st_dev != m_device)
                    continue;
                record.flags = alive | directory;
            } else if (type == DT_REG) {
                record.flags = alive;
            } else if (type == DT_LNK) {
                // Judged by what it points at (a broken one is left out), never entered.
                if (::fstatat(fd, entry->d_name, &info, 0) != 0)
                    continue;
                record.flags = alive | linked | (S_ISDIR(info.st_mode) ? directory : 0);
            } else {
                continue;
            }
            record.mtime = milliseconds(info.st_mtim);
            if (!(record.flags & directory)) {
                record.size = qint64(info.st_size);
                record.kinds = kinds.kindsOf(name);
            }
            // Filled for files too, with an empty text, so that both lists keep the same
            // positions.
            foundFolders.push_back(record.flags & directory ? folder.path + "/" + std::string(name) : std::string());
            found.push_back(std::move(record));
        }
        ::closedir(dir);
        return alive | directory;
    }

    Scan& m_scan;
    dev_t m_device;
    bool m_isHome;
    FolderWatcher* m_watcher;
    int m_threads;
    const std::atomic<bool>& m_stopping;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Folder> m_folders;
    int m_inFlight = 0;
};

// Facts of one entry read from disk as the walk reads them, or nothing when it is not a file or
// folder the walk would take.
std::optional<Record> readEntry(const std::string& path)
{
    // lstat comes first, to know a link as such; the second call then gives the facts of its
    // target. The kinds stay 0 here, and a caller that stores a file has to fill them in.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    Record record;
    if (S_ISLNK(info.st_mode)) {
        if (::stat(path.c_str(), &info) != 0)
            return std::nullopt;
        record.flags = alive | linked | (S_ISDIR(info.st_mode) ? directory : 0);
    } else if (S_ISDIR(info.st_mode)) {
        record.flags = alive | directory;
    } else if (S_ISREG(info.st_mode)) {
        record.flags = alive;
    } else {
        return std::nullopt;
    }
    record.mtime = milliseconds(info.st_mtim);
    record.size = (record.flags & directory) ? 0 : qint64(info.st_size);
    return record;
}

} // namespace

// Owns the watcher and every change of the index, on the index's own thread.
class FileIndex::Keeper : public QObject {
public:
    explicit Keeper(FileIndex& index)
        : m_index(index)
        , m_saveTimer(this)
    {
        m_scans.setMaxThreadCount(2);
        m_saveTimer.setSingleShot(true);
        m_saveTimer.setInterval(saveDelay);
        connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });
    }

    // The callbacks are set before the first scan, as a scan starts watches. A kept index answers
    // searches at once, though its entries have no watches; the scan that follows replaces it and
    // sets them.
    void start()
    {
        if (m_index.m_options.makeWatcher)
            m_watcher = m_index.m_options.makeWatcher();
        if (m_watcher) {
            m_watcher->onChanges = [this](const QList<FolderWatcher::Change>& changes) { changed(changes); };
            m_watcher->onLost = [this] { lost(); };
        }
        if (auto loaded = load()) {
            install(std::move(loaded));
            m_index.m_ready = true;
            notify(true);
        }
        scanHome();
    }

    void stop()
    {
        // The order matters: the flag makes scans end early, the wait makes sure that none still
        // uses the watcher, and only then may the watcher go.
        m_stopping = true;
        m_scans.waitForDone();
        if (m_dirty)
            save();
        m_watcher.reset();
    }

private:
    Data& data() { return *m_index.m_data; }

    void notify(bool becameReady)
    {
        // Posted to the thread of the index object, so its signals are emitted there and not in
        // the middle of a change.
        FileIndex* index = &m_index;
        QMetaObject::invokeMethod(index, [index, becameReady] {
            if (becameReady)
                emit index->ready();
            else
                emit index->changed();
        }, Qt::QueuedConnection);
    }

    void install(std::unique_ptr<Data> fresh)
    {
        // Declared outside the lock, so the old index is destroyed after the lock is released and
        // searches need not wait for that.
        std::unique_ptr<Data> old;
        {
            std::unique_lock lock(m_index.m_mutex);
            old = std::move(m_index.m_data);
            m_index.m_data = std::move(fresh);
        }
        // Watches of folders the new index no longer holds end.
        if (old && m_watcher) {
            for (auto it = old->folderOfWatch.cbegin(); it != old->folderOfWatch.cend(); ++it) {
                if (!data().folderOfWatch.contains(it.key()))
                    m_watcher->unwatch(it.key());
            }
        }
    }

    int threads() const { return m_index.m_options.threads; }

    void scanHome()
    {
        // One home scan runs at a time. Requests made during it, however many, lead to a single
        // further scan.
        if (m_homeScanRunning) {
            m_homeScanAgain = true;
            return;
        }
        m_homeScanRunning = true;
        startScan(m_index.m_options.root.isEmpty() ? std::string() : QFile::encodeName(QDir::cleanPath(m_index.m_options.root)).toStdString(),
                  none, {});
    }

    void startScan(std::string path, quint32 attach, std::string name)
    {
        ++m_scansInFlight;
        // Notes that a scan counts on this entry number, so removeEntry can mark it when the
        // folder goes.
        if (attach != none)
            m_pendingAttach[attach] += 1;
        auto scan = std::make_shared<Scan>();
        scan->path = std::move(path);
        scan->attach = attach;
        scan->name = std::move(name);
        scan->generation = m_generation;
        struct stat info {};
        // Below the home the device of the index is taken, not that of the folder, so a folder
        // mounted from elsewhere is not read in.
        const dev_t device = attach == none ? (::stat(scan->path.c_str(), &info) == 0 ? info.st_dev : 0) : data().device;
        FolderWatcher* watcher = m_watcher.get();
        const int count = threads();
        // Runs on a pool thread, and the shared pointer keeps the scan alive until finishScan is
        // done with it. The plain watcher pointer stays good because stop waits for the pool
        // before it lets the watcher go.
        m_scans.start([this, scan, device, watcher, count] {
            Scanner(*scan, device, scan->attach == none, watcher, count, m_stopping).run();
            QMetaObject::invokeMethod(this, [this, scan, device] { finishScan(*scan, device); }, Qt::QueuedConnection);
        });
    }

    // Runs on the keeper's thread. A home scan builds a whole new index and swaps it in; any other
    // scan is added below its folder in the present one, provided that the folder's number still
    // means the same folder.
    void finishScan(Scan& scan, dev_t device)
    {
        --m_scansInFlight;
        if (m_stopping)
            return;
        if (scan.attach == none) {
            auto fresh = std::make_unique<Data>();
            fresh->root = scan.path;
            fresh->device = device;
            // Maps record numbers to entry numbers. A folder's record is stored before its entries
            // are read, so a parent is mapped before its children; a parent that is left out stays
            // none and takes everything below it along.
            std::vector<quint32> entries(scan.records.size(), none);
            for (size_t i = 0; i < scan.records.size(); ++i) {
                const Record& record = scan.records[i];
                const quint32 parentEntry = record.parent == none ? none : entries[record.parent];
                if (!(record.flags & alive) || (record.parent != none && parentEntry == none))
                    continue;
                entries[i] = fresh->add(parentEntry, i == 0 ? std::string_view() : std::string_view(record.name), record);
            }
            // Other methods take entry 0 for granted, so there is a root even when nothing was
            // read.
            if (entries[0] == none) // no home folder: an empty index answers nothing
                fresh->add(none, {}, Record { none, alive | directory, 0, 0, 0, -1, {} });
            // Folders read meanwhile were counted in the old entries; what made them is looked at
            // again below.
            m_pendingAttach.clear();
            m_voided.clear();
            // Scans started earlier carry the old number. Their attach counts in the index
            // replaced here, so what they read will be dropped.
            ++m_generation;
            install(std::move(fresh));
            m_homeScanRunning = false;
            // exchange gives the value from before, so only the first index to be installed is
            // announced as ready; later ones count as changes.
            const bool becameReady = !m_index.m_ready.exchange(true);
            m_dirty = true;
            save();
            notify(becameReady);
            if (m_homeScanAgain) {
                m_homeScanAgain = false;
                scanHome();
            }
        } else {
            const bool current = scan.generation == m_generation;
            // A folder removed meanwhile may have given its number to another entry, so the check
            // for a living entry below is not enough by itself.
            const bool voided = !current || m_voided.contains(scan.attach);
            // Several scans may wait for the same folder; the last of them clears the marks, so
            // that the number can be used afresh.
            if (auto pending = m_pendingAttach.find(scan.attach); current && pending != m_pendingAttach.end() && --*pending == 0) {
                m_pendingAttach.erase(pending);
                m_voided.remove(scan.attach);
            }
            if (!voided && data().isAlive(scan.attach)) {
                std::unique_lock lock(m_index.m_mutex);
                Data& d = data();
                // An entry of this name may already be there; what was just read takes its place
                // instead of standing beside it.
                if (const quint32 existing = d.child(scan.attach, scan.name); existing != none)
                    removeEntry(d, existing);
                std::vector<quint32> entries(scan.records.size(), none);
                for (size_t i = 0; i < scan.records.size(); ++i) {
                    const Record& record = scan.records[i];
                    const quint32 parentEntry = record.parent == none ? scan.attach : entries[record.parent];
                    if (!(record.flags & alive) || parentEntry == none)
                        continue;
                    entries[i] = d.add(parentEntry, i == 0 ? std::string_view(scan.name) : std::string_view(record.name), record);
                }
            }
            changedData();
        }
        // Waits for the last scan, since a change can concern a folder that any of the running
        // ones holds. The list is emptied before it is applied.
        if (m_scansInFlight == 0 && !m_replay.isEmpty()) {
            // What changed while folders were read is looked at again, now that they are held.
            const QList<FolderWatcher::Change> replay = std::exchange(m_replay, {});
            apply(replay);
        }
    }

    void removeEntry(Data& d, quint32 entry)
    {
        // Any folder below the entry can be one that a running scan will attach to, so each one
        // removed is checked.
        d.remove(entry, m_watcher.get(), [this](quint32 folder) {
            if (m_pendingAttach.contains(folder))
                m_voided.insert(folder);
        });
    }

    void changedData()
    {
        m_dirty = true;
        // A running timer is not restarted: with changes coming all the time, the save would be
        // put off again and again.
        if (!m_saveTimer.isActive())
            m_saveTimer.start();
        notify(false);
    }

    void changed(const QList<FolderWatcher::Change>& changes)
    {
        // Changes during a scan are applied now and once more when the scans end, as they may
        // concern folders not in the index yet. That works because refresh goes by what is on
        // disk, not by what the change says.
        if (m_scansInFlight > 0)
            m_replay.append(changes);
        if (m_index.m_data)
            apply(changes);
    }

    void lost()
    {
        qCInfo(lcFileIndex) << "file changes were lost; reading the home folder again";
        scanHome();
    }

    // Carries out a batch of changes under one exclusive lock. The two halves of a rename are
    // paired by cookie so that a folder can be moved in place; other changes to entries end in
    // refresh. Folders that have to be read are collected and scanned after the lock is released.
    void apply(const QList<FolderWatcher::Change>& changes)
    {
        using Type = FolderWatcher::Change::Type;
        QHash<quint32, qsizetype> movedTo; // cookie -> change
        for (qsizetype i = 0; i < changes.size(); ++i) {
            if (changes[i].type == Type::movedTo)
                movedTo.insert(changes[i].cookie, i);
        }
        QSet<qsizetype> handled;
        QSet<quint32> touchedFolders;
        std::vector<std::tuple<std::string, quint32, std::string>> scans;
        {
            std::unique_lock lock(m_index.m_mutex);
            Data& d = data();
            for (qsizetype i = 0; i < changes.size(); ++i) {
                const FolderWatcher::Change& change = changes[i];
                // Gives none for a watch without a living folder, such as one removed earlier in
                // the batch; its changes are skipped.
                const auto folderOf = [&](int watch) {
                    const auto found = d.folderOfWatch.constFind(watch);
                    return found == d.folderOfWatch.cend() || !d.isAlive(*found) ? none : *found;
                };
                const quint32 folder = folderOf(change.watch);
                if (folder == none || handled.contains(i))
                    continue;
                if (change.type == Type::folderGone) {
                    d.folderOfWatch.remove(change.watch);
                    d.watchOfFolder.remove(folder);
                    continue;
                }
                touchedFolders.insert(folder);
                if (change.type == Type::movedFrom) {
                    const auto to = movedTo.constFind(change.cookie);
                    // If the move cannot be done in place, this half is refreshed here and the
                    // other one on its own turn, which removes the old name and reads the new.
                    if (to != movedTo.cend() && move(d, folder, change.name, folderOf(changes[*to].watch), changes[*to].name)) {
                        handled.insert(*to);
                        touchedFolders.insert(folderOf(changes[*to].watch));
                        continue;
                    }
                }
                refresh(d, folder, change.name, scans);
            }
            // Adding or removing entries changes the date of the folder itself. It is read once
            // per folder, after the whole batch, when some of the folders may be gone.
            for (const quint32 folder : std::as_const(touchedFolders)) {
                if (!d.isAlive(folder))
                    continue;
                if (const auto record = readEntry(d.path(folder)); record && (record->flags & directory))
                    d.mtime[folder] = record->mtime;
            }
            d.compactNamesIfWasteful();
        }
        for (auto& [path, attach, name] : scans)
            startScan(std::move(path), attach, std::move(name));
        if (!touchedFolders.isEmpty())
            changedData();
    }

    // A folder renamed within the home keeps its entries and watches; anything else is read again.
    bool move(Data& d, quint32 from, const QByteArray& fromName, quint32 to, const QByteArray& toName)
    {
        if (to == none)
            return false;
        const quint32 entry = d.child(from, viewOf(fromName));
        if (entry == none || !(d.flags[entry] & directory) || (d.flags[entry] & linked) || d.child(to, viewOf(toName)) != none)
            return false;
        if (HomeFolderRules::isSkippedFolder(viewOf(toName), to == 0))
            return false;
        struct stat info {};
        // Something at the old path means that the disk has moved on since the change, so the
        // entries held may not be those of the new place.
        if (::lstat((d.path(from) + "/" + fromName.toStdString()).c_str(), &info) == 0)
            return false;
        const auto moved = readEntry(d.path(to) + "/" + toName.toStdString());
        if (!moved || !(moved->flags & directory) || (moved->flags & linked))
            return false;
        d.reparent(entry, to, viewOf(toName));
        d.mtime[entry] = moved->mtime;
        return true;
    }

    // Brings one name in a folder in line with what the disk holds now, whatever sort of change
    // was reported; replaying changes depends on this. An entry of the same sort is updated, a new
    // file added, a vanished one removed, and a new folder handed on to be scanned.
    void refresh(Data& d, quint32 folder, const QByteArray& nameBytes, std::vector<std::tuple<std::string, quint32, std::string>>& scans)
    {
        const std::string_view name = viewOf(nameBytes);
        if (HomeFolderRules::isHidden(name))
            return;
        const std::string folderPath = d.path(folder);
        const std::string path = folderPath + "/" + std::string(name);
        const quint32 existing = d.child(folder, name);
        // The tag makes its whole folder drop out of the index, and the check for a living folder
        // below then ends the work.
        if (name == HomeFolderRules::cacheTag && folder != 0) {
            if (::access(path.c_str(), F_OK) == 0) // the folder has become a cache
                removeEntry(d, folder);
        }
        if (!d.isAlive(folder))
            return;
        auto record = readEntry(path);
        if (record && (record->flags & directory) && !(record->flags & linked)) {
            struct stat info {};
            if (HomeFolderRules::isSkippedFolder(name, folder == 0) || ::lstat(path.c_str(), &info) != 0 || info.st_dev != d.device)
                record.reset();
        }
        if (!record) {
            if (existing != none)
                removeEntry(d, existing);
            return;
        }
        const bool isFolder = (record->flags & directory) && !(record->flags & linked);
        // The sort is the same as before, so the entry keeps its number and children. The kinds
        // depend on the name alone and need not be read again.
        if (existing != none && (d.flags[existing] & (directory | linked)) == (record->flags & (directory | linked))) {
            d.size[existing] = record->size;
            d.mtime[existing] = record->mtime;
            return;
        }
        if (existing != none)
            removeEntry(d, existing);
        if (isFolder) {
            // Not added yet: finishScan adds the folder together with its contents once they are
            // read.
            scans.emplace_back(path, folder, std::string(name));
            return;
        }
        if (!(record->flags & directory))
            record->kinds = m_kinds.kindsOf(name);
        d.add(folder, name, *record);
    }

    // The kept index, when it is whole and of this home.
    std::unique_ptr<Data> load()
    {
        const QString fileName = m_index.m_options.file;
        if (fileName.isEmpty())
            return nullptr;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = file.readAll();
        auto loaded = decode(bytes);
        if (!loaded)
            qCInfo(lcFileIndex) << "the kept file index is not usable; reading the home folder again:" << fileName;
        return loaded;
    }

    // Rebuilds the index from the layout save writes: a header with magic, version, count and
    // root, then the entries. Each read is checked against the end of the data, and the first
    // thing that does not fit rejects the whole file.
    std::unique_ptr<Data> decode(const QByteArray& bytes) const
    {
        const char* at = bytes.constData();
        const char* const end = at + bytes.size();
        const auto take = [&](void* out, size_t length) {
            if (size_t(end - at) < length)
                return false;
            std::memcpy(out, at, length);
            at += length;
            return true;
        };
        const auto number = [&](auto& out) {
            std::remove_reference_t<decltype(out)> raw;
            if (!take(&raw, sizeof raw))
                return false;
            out = qFromLittleEndian(raw);
            return true;
        };
        char magic[sizeof fileMagic];
        quint32 version = 0, count = 0, rootLength = 0;
        if (!take(magic, sizeof magic) || std::memcmp(magic, fileMagic, sizeof magic) != 0 || !number(version)
            || version != fileVersion || !number(count) || !number(rootLength) || rootLength > 4096 || size_t(end - at) < rootLength)
            return nullptr;
        auto d = std::make_unique<Data>();
        d->root.assign(at, rootLength);
        at += rootLength;
        const std::string expectedRoot = QFile::encodeName(QDir::cleanPath(m_index.m_options.root)).toStdString();
        struct stat info {};
        // The fixed part of an entry takes 25 bytes, so 1,000 bytes can hold 40 entries at most. A
        // larger count is refused before memory is reserved for it.
        constexpr size_t smallestEntry = 4 + 1 + 2 + 8 + 8 + 2;
        if (d->root != expectedRoot || count == 0 || count > size_t(end - at) / smallestEntry || ::stat(d->root.c_str(), &info) != 0)
            return nullptr;
        d->device = info.st_dev;
        std::vector<quint32> entries;
        entries.reserve(count);
        std::string name;
        for (quint32 i = 0; i < count; ++i) {
            quint32 parentIndex = 0;
            quint8 flags = 0;
            quint16 kinds = 0, nameLength = 0;
            qint64 size = 0, mtime = 0;
            if (!number(parentIndex) || !number(flags) || !number(kinds) || !number(size) || !number(mtime) || !number(nameLength))
                return nullptr;
            name.resize(nameLength);
            if (!take(name.data(), nameLength))
                return nullptr;
            // The first entry must be a nameless folder without a parent. A name with a slash
            // would break the paths, and one with a NUL would be cut short in the name buffers, so
            // both are refused.
            const bool isRoot = i == 0;
            // Parents come before their entries, so the tree has no loops.
            if (!(flags & alive) || (isRoot ? (parentIndex != none || !name.empty() || !(flags & directory))
                                            : (parentIndex >= i || !(d->flags[entries[parentIndex]] & directory)
                                               || name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)))
                return nullptr;
            // Watches are not kept in the file; the scan after loading sets them.
            Record record { none, flags, kinds, size, mtime, -1, {} };
            entries.push_back(d->add(isRoot ? none : entries[parentIndex], name, record));
        }
        if (at != end)
            return nullptr;
        return d;
    }

    // Runs on the keeper's thread, the only one that changes the index, so it can read without the
    // lock.
    void save()
    {
        m_saveTimer.stop();
        m_dirty = false;
        const QString fileName = m_index.m_options.file;
        if (fileName.isEmpty() || !m_index.m_data)
            return;
        const Data& d = data();
        QByteArray out;
        out.reserve(qsizetype(d.aliveCount * 40 + 64));
        const auto put = [&](auto value) {
            value = qToLittleEndian(value);
            out.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        out.append(fileMagic, sizeof fileMagic);
        put(fileVersion);
        put(quint32(d.aliveCount));
        put(quint32(d.root.size()));
        out.append(d.root.data(), qsizetype(d.root.size()));
        // Breadth first, so each entry's parent is written before it.
        std::vector<std::pair<quint32, quint32>> queue { { 0, none } };
        // A place in the queue is the entry's number in the file. The index's own numbers would
        // not do, as removed entries leave gaps in them. Each pair holds an entry and its parent's
        // place.
        for (size_t i = 0; i < queue.size(); ++i) {
            const auto [entry, parentIndex] = queue[i];
            const std::string_view name = entry == 0 ? std::string_view() : d.nameOf(entry);
            put(parentIndex);
            put(d.flags[entry]);
            put(d.kinds[entry]);
            put(d.size[entry]);
            put(d.mtime[entry]);
            put(quint16(name.size()));
            out.append(name.data(), qsizetype(name.size()));
            for (quint32 child = d.firstChild[entry]; child != none; child = d.nextSibling[child])
                queue.emplace_back(child, quint32(i));
        }
        QDir().mkpath(QFileInfo(fileName).path());
        // Written aside and put in place by commit, so a write that fails leaves the previous file
        // whole.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
            qCWarning(lcFileIndex) << "could not keep the file index:" << file.errorString();
    }

    FileIndex& m_index;
    std::unique_ptr<FolderWatcher> m_watcher;
    QThreadPool m_scans;
    // Read by the scanning threads, hence atomic; the counters and flags below are used on the
    // keeper's thread only.
    std::atomic<bool> m_stopping { false };
    int m_scansInFlight = 0;
    bool m_homeScanRunning = false;
    bool m_homeScanAgain = false;
    quint64 m_generation = 0;
    QList<FolderWatcher::Change> m_replay;
    QHash<quint32, int> m_pendingAttach; // folders a scan will add to
    QSet<quint32> m_voided;              // of those, the ones removed meanwhile
    QTimer m_saveTimer;
    bool m_dirty = false;
    KindReader m_kinds;
};

// A number asked for is taken as it is; otherwise the machine's count is held between 2 and 8, so
// 1 becomes 2 and 16 becomes 8.
int FileIndex::threadCount(int asked)
{
    return asked > 0 ? asked : std::clamp(QThread::idealThreadCount(), 2, maxDefaultThreads);
}

FileIndex::FileIndex(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_options.threads = threadCount(m_options.threads);
    m_searchPool.setMaxThreadCount(m_options.threads);
    m_thread.setObjectName(QStringLiteral("file index"));
    // Made without a parent, as an object with one cannot be moved to another thread. It is
    // deleted when that thread finishes.
    m_keeper = new Keeper(*this);
    m_keeper->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_keeper, &QObject::deleteLater);
}

FileIndex::~FileIndex()
{
    if (m_thread.isRunning()) {
        Keeper* keeper = m_keeper;
        // stop has to run on the keeper's own thread and be done before that thread quits, so this
        // call waits for it.
        QMetaObject::invokeMethod(keeper, [keeper] { keeper->stop(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        // The thread is not running, so no finished signal will come to delete the keeper.
        delete m_keeper;
    }
}

void FileIndex::start()
{
    if (m_thread.isRunning())
        return;
    m_thread.start(QThread::LowPriority);
    Keeper* keeper = m_keeper;
    QMetaObject::invokeMethod(keeper, [keeper] { keeper->start(); }, Qt::QueuedConnection);
}

QString FileIndex::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Vantrel Launcher/file-index");
}

qint64 FileIndex::pathCount() const
{
    std::shared_lock lock(m_mutex);
    // The root is counted among the entries but is not a path below the home.
    return m_data ? m_data->aliveCount - 1 : 0;
}

qint64 FileIndex::memoryBytes() const
{
    std::shared_lock lock(m_mutex);
    return m_data ? m_data->bytes() : 0;
}

int FileIndex::unwatchedFolderCount() const
{
    std::shared_lock lock(m_mutex);
    return m_data ? int(m_data->unwatchedFolders.size()) : 0;
}

// Goes down from the root one name at a time. The slash after the root keeps a sibling such as
// /home-old from passing for something inside /home; the root itself is not contained.
bool FileIndex::contains(const QByteArray& path) const
{
    std::shared_lock lock(m_mutex);
    if (!m_data)
        return false;
    const Data& d = *m_data;
    const QByteArray root = QByteArray::fromStdString(d.root) + '/';
    if (!path.startsWith(root))
        return false;
    quint32 at = 0;
    for (const QByteArray& name : path.mid(root.size()).split('/')) {
        at = d.child(at, viewOf(name));
        if (at == none)
            return false;
    }
    return true;
}

FileIndex::Answer FileIndex::search(const FileQuery& query, int limit, const std::atomic<bool>* cancelled) const
{
    Answer answer;
    // Held to the end, through the reads from disk as well, so changes to the index wait until the
    // search is over.
    std::shared_lock lock(m_mutex);
    if (!m_data || limit <= 0 || query.isEmpty())
        return answer;
    const Data& d = *m_data;
    for (const quint32 folder : d.unwatchedFolders)
        answer.unwatchedFolders.push_back(d.path(folder));

    std::vector<std::string> terms;
    for (const QString& term : query.nameTerms) {
        QString pattern = term;
        pattern.remove(u'*');
        const QByteArray folded = FileQueryMatcher::folded(pattern).toUtf8();
        // A term of asterisks alone matches any name, so it is dropped; if no term is left, all
        // entries are gone through.
        if (!folded.isEmpty())
            terms.emplace_back(folded.constData(), size_t(folded.size()));
    }
    // The longest term is looked for; the others are checked in the names that hold it.
    std::sort(terms.begin(), terms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

    const bool largest = query.sort == FileQuery::SortOrder::largest;
    const std::optional<qint64> after = query.modifiedAfter ? std::optional(query.modifiedAfter->toMSecsSinceEpoch()) : std::nullopt;
    const std::optional<qint64> before = query.modifiedBefore ? std::optional(query.modifiedBefore->toMSecsSinceEpoch()) : std::nullopt;
    const bool sized = query.minBytes || query.maxBytes;
    const auto kind = query.kind;
    const quint16 kindBit = kind && *kind != FileQuery::Kind::folder ? quint16(1u << int(*kind)) : 0;

    // What the index knows already rules a file out; what passes is read from disk below.
    const auto mayMatch = [&](quint32 entry, std::string_view foldedName) {
        const quint8 flags = d.flags[entry];
        if (!(flags & alive) || entry == 0)
            return false;
        const bool isFolder = flags & directory;
        if (sized && (isFolder || (query.minBytes && d.size[entry] < *query.minBytes) || (query.maxBytes && d.size[entry] > *query.maxBytes)))
            return false;
        if ((after && d.mtime[entry] < *after) || (before && d.mtime[entry] >= *before))
            return false;
        if (kind) {
            if (*kind == FileQuery::Kind::folder)
                return isFolder;
            if (isFolder || !(d.kinds[entry] & kindBit))
                return false;
            // Every image has the screenshot bit, so the name has to decide. The folded name must
            // be passed for this kind; for others it is not looked at.
            if (*kind == FileQuery::Kind::screenshot)
                return foldedName.starts_with("screenshot") || d.foldedOf(d.parent[entry]) == "screenshots";
        }
        return true;
    };
    using Candidate = std::pair<qint64, quint32>;
    const auto keyOf = [&](quint32 entry) { return largest ? d.size[entry] : d.mtime[entry]; };

    const size_t parts = d.flags.size() >= parallelSearchFrom ? size_t(m_options.threads) : 1;
    std::vector<std::vector<Candidate>> found(parts);
    std::vector<size_t> indices(parts);
    for (size_t i = 0; i < parts; ++i)
        indices[i] = i;
    const auto searchPart = [&](size_t part) {
        std::vector<Candidate>& out = found[part];
        if (terms.empty()) {
            const size_t count = d.flags.size();
            // Part 1 of 4 over 100,000 entries covers 25,000 to 49,999. The end of one part is the
            // start of the next, so none is missed or seen twice.
            for (size_t entry = count * part / parts; entry < count * (part + 1) / parts; ++entry) {
                if (mayMatch(quint32(entry), kind == FileQuery::Kind::screenshot ? d.foldedOf(quint32(entry)) : std::string_view()))
                    out.emplace_back(keyOf(quint32(entry)), quint32(entry));
            }
            return;
        }
        // With terms, the parts divide the slots instead of the entries. The buffer is then cut
        // where names start, so no name lies in two parts.
        const size_t slotCount = d.slotStart.size();
        size_t slotIndex = slotCount * part / parts;
        const size_t lastSlot = slotCount * (part + 1) / parts;
        if (slotIndex >= lastSlot)
            return;
        const char* const base = d.folded.data();
        const char* at = base + d.slotStart[slotIndex];
        const char* const end = lastSlot < slotCount ? base + d.slotStart[lastSlot] : base + d.folded.size();
        const std::string& first = terms.front();
        while (at < end) {
            const void* hit = ::memmem(at, size_t(end - at), first.data(), first.size());
            if (!hit)
                break;
            const size_t offset = size_t(static_cast<const char*>(hit) - base);
            // Starts ascend, so the slot only moves forward. With names at 0, 4 and 9, a hit at 6
            // belongs to the one at 4.
            while (slotIndex + 1 < lastSlot && d.slotStart[slotIndex + 1] <= offset)
                ++slotIndex;
            const char* nameStart = base + d.slotStart[slotIndex];
            const std::string_view name(nameStart, std::strlen(nameStart));
            // Goes on after this name, so a name that holds the term twice is taken once.
            at = nameStart + name.size() + 1;
            const quint32 entry = d.slotEntry[slotIndex];
            if (d.slot[entry] != slotIndex)
                continue;
            const bool allTerms = std::all_of(terms.begin() + 1, terms.end(),
                [&](const std::string& term) { return name.find(term) != std::string_view::npos; });
            if (allTerms && mayMatch(entry, name))
                out.emplace_back(keyOf(entry), entry);
        }
    };
    // Each part writes to its own list, so the threads need no lock among themselves.
    if (parts == 1)
        searchPart(0);
    else
        QtConcurrent::blockingMap(&m_searchPool, indices, searchPart);
    std::vector<Candidate> candidates;
    for (auto& part : found)
        candidates.insert(candidates.end(), part.begin(), part.end());

    // Best key first; the files of one key in the order of their paths, as the walk orders them.
    // Each is read from disk and judged by the query itself before it counts.
    const auto lower = [](const Candidate& a, const Candidate& b) { return a.first < b.first; };
    // The heap gives the best key without sorting all the candidates, of which only enough to
    // reach the limit are taken.
    std::make_heap(candidates.begin(), candidates.end(), lower);
    FileQueryMatcher matcher(query);
    std::vector<FoundFile> group;
    while (!candidates.empty() && answer.found.size() < size_t(limit)) {
        // A cancelled search gives an empty answer, not the files found so far.
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return {};
        const qint64 key = candidates.front().first;
        group.clear();
        // All files of one key are taken together, since the heap hands them out in no set order.
        // Sorting the group then decides which of them fit within the limit.
        while (!candidates.empty() && candidates.front().first == key) {
            const quint32 entry = candidates.front().second;
            std::pop_heap(candidates.begin(), candidates.end(), lower);
            candidates.pop_back();
            std::string bytes = d.path(entry);
            group.push_back({ key, QFile::decodeName(QByteArray::fromStdString(bytes)), std::move(bytes) });
        }
        std::sort(group.begin(), group.end(), isBetterFound);
        for (FoundFile& file : group) {
            // The index may lag behind the disk, so a file that has gone is passed over and a
            // changed one is judged by its present facts.
            const auto onDisk = readEntry(file.bytes);
            if (!onDisk)
                continue;
            FileQueryMatcher::Facts facts;
            facts.path = file.path;
            facts.isDirectory = onDisk->flags & directory;
            facts.size = onDisk->size;
            facts.modified = QDateTime::fromMSecsSinceEpoch(onDisk->mtime, Qt::UTC);
            if (!matcher.matches(facts))
                continue;
            // The key on disk can differ from the indexed one that set the order, which is why the
            // answer is sorted once more at the end.
            file.key = largest ? onDisk->size : onDisk->mtime;
            answer.found.push_back(std::move(file));
            if (answer.found.size() == size_t(limit))
                break;
        }
    }
    std::sort(answer.found.begin(), answer.found.end(), isBetterFound);
    return answer;
}
