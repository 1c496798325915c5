/*
 * Answers a file query from the index when it is ready, and otherwise by walking folders on pool
 * threads. All work for one query hangs off a shared Run: walkers take folders from its queue, put
 * subfolders back, keep their own best matches and merge them at the end, and the last walker out
 * sorts, trims and delivers. Folders the index could not watch go through the same walk, with the
 * index's answer already in the merged list. Results return to the owning thread as a queued call,
 * where a generation number drops those of a replaced search. The current query, generation and
 * run are touched without a lock, so searches must be started on that thread.
 */
#include "LauncherCore/FileSearch/FileSearch.h"

#include "LauncherCore/FileSearch/FileIndex.h"
#include "LauncherCore/FileSearch/FoundFile.h"
#include "LauncherCore/FileSearch/HomeFolderRules.h"
#include "LauncherCore/FileSearch/InotifyFolderWatcher.h"
#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include "LauncherCore/FileQuery/FileQueryMatcher.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many entries a worker reads between looks at the clock and the cancel flag.
constexpr int checkEvery = 512;

using Candidate = FoundFile;
// Also serves as the heap comparison, where it puts the worst match at the front rather than the
// best.
constexpr auto better = isBetterFound;

// True for empty text. The cast matters where char is signed: a byte such as 0xC3 would be
// negative there and pass as below 0x80.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Works on bytes without consulting the locale, and leaves anything outside A to Z alone.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Drops the part below a millisecond: 5 s and 250,999,999 ns give 5250. Times before 1970 work
// too, since the nanoseconds count forward: -1 s and 500,000,000 ns give -500.
qint64 milliseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

} // namespace

// State of one search, shared by the owner and its pool tasks. A replaced run stays alive until
// its last task lets go of it, so tasks never need to ask whether the owner still holds it.
struct FileSearch::Run {
    FileQuery query;
    Options options;
    std::string root;
    // Where walking begins; these folders are not results themselves.
    std::vector<std::string> starts;
    // Folders on any other device are not entered.
    dev_t rootDevice = 0;
    std::chrono::steady_clock::time_point deadline;
    bool hasTerms = false;
    bool termsAreAscii = true;
    std::vector<std::string> asciiTerms; // folded terms, when all are ASCII
    std::function<void(QList<QUrl>)> deliver;

    // Cancelling suppresses the report; running out of budget only ends the walk early, and what
    // was found is still reported.
    std::atomic<bool> cancelled { false };
    std::atomic<bool> outOfBudget { false };
    std::atomic<qint64> entries { 0 };

    // Guards folders, inFlight, workersLeft and found once walkers are running.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> folders;
    // Folders taken from the queue whose subfolders have not been queued yet. The walk is over
    // only when the queue is empty and this is 0.
    int inFlight = 0;
    // Walkers that have not finished yet; the one that brings it to 0 reports.
    int workersLeft = 0;
    std::vector<Candidate> found;

    bool stopped() const { return cancelled.load(std::memory_order_relaxed) || outOfBudget.load(std::memory_order_relaxed); }

    // The flag is set before the lock is taken, so a walker that has just checked it and is about
    // to sleep is already waiting when the notification comes. Without the lock that wake-up could
    // be missed.
    void cancel()
    {
        cancelled = true;
        std::lock_guard lock(mutex);
        wake.notify_all();
    }
};

namespace {

// One walking thread: its own matcher (the MIME lookup is not shared across threads) and its
// own best-N list, merged when the walk ends.
class Walker {
public:
    explicit Walker(FileSearch::Run& run)
        : m_run(run)
        , m_matcher(run.query)
    {
    }

    // Takes folders until the run stops or none can appear any more, then merges this walker's
    // matches. A stopped walker merges as well, which is how a walk cut short by its budget still
    // has results.
    void work()
    {
        std::vector<std::string> subfolders;
        for (;;) {
            std::string folder;
            {
                std::unique_lock lock(m_run.mutex);
                // An empty queue alone is no reason to leave: a folder still being read by another
                // walker may bring more.
                m_run.wake.wait(lock, [&] { return m_run.stopped() || !m_run.folders.empty() || m_run.inFlight == 0; });
                if (m_run.stopped() || m_run.folders.empty())
                    break;
                folder = std::move(m_run.folders.front());
                m_run.folders.pop_front();
                ++m_run.inFlight;
            }
            subfolders.clear();
            walk(folder, subfolders);
            {
                // Queuing the subfolders and lowering inFlight happen under one lock. Otherwise
                // another walker could see an empty queue with nothing in flight and leave too
                // early.
                std::lock_guard lock(m_run.mutex);
                for (std::string& sub : subfolders)
                    m_run.folders.push_back(std::move(sub));
                --m_run.inFlight;
                // Wakes the others for new folders, or to let them leave when this was the last
                // one.
                if (!subfolders.empty() || m_run.inFlight == 0)
                    m_run.wake.notify_all();
            }
        }
        std::lock_guard lock(m_run.mutex);
        m_run.found.insert(m_run.found.end(), std::make_move_iterator(m_best.begin()), std::make_move_iterator(m_best.end()));
        m_run.wake.notify_all();
    }

private:
    // A cheap test before any file details are read; the matcher still has the final say in
    // consider(). For the terms "report" and "2024", "Report-2024.pdf" is lowered to
    // "report-2024.pdf" and passes, while "report.pdf" is turned away. Names with other letters
    // need full folding and go to the matcher.
    bool nameMayMatch(std::string_view name) const
    {
        if (!m_run.hasTerms)
            return true;
        if (isAscii(name)) {
            // A folded ASCII name is just its lower case; a term with other letters cannot occur in it.
            if (!m_run.termsAreAscii)
                return false;
            char lowered[NAME_MAX + 1];
            const size_t length = std::min(name.size(), size_t(NAME_MAX));
            std::transform(name.begin(), name.begin() + length, lowered, asciiLower);
            const std::string_view lower(lowered, length);
            return std::all_of(m_run.asciiTerms.begin(), m_run.asciiTerms.end(),
                [&](const std::string& term) { return lower.find(term) != std::string_view::npos; });
        }
        return m_matcher.matchesName(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))));
    }

    // Tests one entry against the whole query and keeps it if it ranks among this walker's best.
    // Folders count as size 0.
    void consider(const std::string& path, const struct stat& info)
    {
        const bool isDirectory = S_ISDIR(info.st_mode);
        FileQueryMatcher::Facts facts;
        facts.path = QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
        facts.isDirectory = isDirectory;
        facts.size = isDirectory ? 0 : qint64(info.st_size);
        facts.modified = QDateTime::fromMSecsSinceEpoch(milliseconds(info.st_mtim), Qt::UTC);
        if (!m_matcher.matches(facts))
            return;
        Candidate candidate { m_run.query.sort == FileQuery::SortOrder::largest ? facts.size
                                                                                : milliseconds(info.st_mtim),
            std::move(facts.path), path };
        // With a limit of 0 nothing is kept, and the test below keeps the front of an empty heap
        // from being read.
        const auto limit = size_t(std::max(m_run.options.resultLimit, 0));
        if (m_best.size() < limit) {
            m_best.push_back(std::move(candidate));
            std::push_heap(m_best.begin(), m_best.end(), better);
        } else if (limit > 0 && better(candidate, m_best.front())) {
            // Moves the worst match to the back, where the better one replaces it, so the list
            // never outgrows the limit. With a limit of 60, the 61st match either displaces the
            // 60th best or is dropped.
            std::pop_heap(m_best.begin(), m_best.end(), better);
            m_best.back() = std::move(candidate);
            std::push_heap(m_best.begin(), m_best.end(), better);
        }
    }

    // Reads one folder, considering the folder itself and its files, and hands its subfolders back
    // instead of descending. A folder that cannot be opened is passed over.
    void walk(const std::string& folder, std::vector<std::string>& subfolders)
    {
        // Refuses a link in the last part of the path, so a folder swapped for a link after it was
        // listed is not followed.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat folderInfo {};
        const bool isRoot = folder == m_run.root;
        const bool isStart = std::find(m_run.starts.begin(), m_run.starts.end(), folder) != m_run.starts.end();
        // Other file systems (network shares, removable disks mounted inside the home) and cache
        // folders are left alone.
        if (::fstat(fd, &folderInfo) != 0 || folderInfo.st_dev != m_run.rootDevice
            || (!isRoot && ::faccessat(fd, HomeFolderRules::cacheTag, F_OK, AT_SYMLINK_NOFOLLOW) == 0)) {
            ::close(fd);
            return;
        }
        // A folder is tested here rather than when its parent lists it, so one rejected above for
        // its device or cache tag is not a result either.
        if (!isStart && nameMayMatch(std::string_view(folder).substr(folder.rfind('/') + 1)))
            consider(folder, folderInfo);

        // On success the stream owns the descriptor and closedir() closes it; until then it stays
        // usable for the fstatat() calls below.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        int sinceCheck = 0;
        std::string path;
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.empty() || name.front() == '.')
                continue;
            if (++sinceCheck == checkEvery) {
                sinceCheck = 0;
                if (!budgetLeft())
                    break;
            }
            unsigned char type = entry->d_type;
            struct stat info {};
            // Some file systems leave the type out of the listing. Links are not followed here, so
            // a link to a folder stays a link and is not entered.
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (HomeFolderRules::isSkippedFolder(name, isRoot))
                    continue;
                path.assign(folder).append("/").append(name);
                subfolders.push_back(path);
                continue;
            }
            // The name is tested before the details are read, which spares a system call for every
            // file that cannot match.
            if ((type != DT_REG && type != DT_LNK) || !nameMayMatch(name))
                continue;
            // Links are judged by what they point at (a broken one is skipped) but never entered.
            if (::fstatat(fd, entry->d_name, &info, 0) != 0)
                continue;
            path.assign(folder).append("/").append(name);
            consider(path, info);
        }
        // Adds what the checks have not counted: of 1,300 visible entries, two checks add 1,024
        // and this adds 276.
        m_run.entries.fetch_add(sinceCheck, std::memory_order_relaxed);
        ::closedir(dir);
    }

    // Counts one batch of entries for all walkers together and stops the whole run once the budget
    // or the deadline is passed. With a budget of 1,000, the second batch makes 1,024 and ends the
    // walk.
    bool budgetLeft()
    {
        if (m_run.stopped())
            return false;
        const qint64 seen = m_run.entries.fetch_add(checkEvery, std::memory_order_relaxed) + checkEvery;
        if (seen > m_run.options.entryBudget || std::chrono::steady_clock::now() > m_run.deadline) {
            m_run.outOfBudget = true;
            // Taken after the flag is set, for the same reason as in cancel().
            std::lock_guard lock(m_run.mutex);
            m_run.wake.notify_all();
            return false;
        }
        return true;
    }

    FileSearch::Run& m_run;
    FileQueryMatcher m_matcher;
    std::vector<Candidate> m_best; // a heap whose front is the worst kept
};

// Each walker brings up to a full limit of its own, so the merged list is sorted and cut here: 8
// walkers with a limit of 60 may bring 480.
void report(const std::shared_ptr<FileSearch::Run>& run, std::vector<Candidate> found)
{
    std::sort(found.begin(), found.end(), better);
    if (found.size() > size_t(run->options.resultLimit))
        found.resize(size_t(run->options.resultLimit));
    QList<QUrl> files;
    files.reserve(qsizetype(found.size()));
    // The URL is made from the raw bytes, because decoding a name that is not valid in the file
    // name encoding loses some of them.
    for (const Candidate& candidate : found)
        files.append(LocalFileUrl::fromPath(QByteArray::fromStdString(candidate.bytes)));
    run->deliver(std::move(files));
}

// Body of one walking task. The lock in work() is released before this one is taken, and the merge
// comes before the count goes down, so the last walker sees every list.
void walkAndReport(const std::shared_ptr<FileSearch::Run>& run)
{
    Walker(*run).work();
    std::vector<Candidate> found;
    {
        std::lock_guard lock(run->mutex);
        if (--run->workersLeft > 0)
            return;
        found = std::move(run->found);
    }
    if (run->cancelled)
        return;
    report(run, std::move(found));
}

} // namespace

FileSearch::FileSearch(QObject* parent)
    : FileSearch(Options {}, parent)
{
}

FileSearch::FileSearch(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Settled once, so that the pool size, the number of walkers started and workersLeft all
    // agree.
    m_options.threads = FileIndex::threadCount(m_options.threads);
    m_pool.setMaxThreadCount(m_options.threads);
    if (m_options.useIndex) {
        const int watchLimit = m_options.watchLimit;
        // The watcher is made later on the index's thread, so the limit is captured by value.
        // Searches made before the index is ready walk the folder instead.
        m_index = std::make_unique<FileIndex>(FileIndex::Options {
            m_options.root, m_options.indexFile, m_options.threads,
            [watchLimit] { return std::make_unique<InotifyFolderWatcher>(watchLimit); } });
        m_index->start();
    }
}

// Tasks hold plain pointers to this object, its index and its pool, so they must be done before
// the members go. Cancelling first keeps that wait short; earlier runs were cancelled when they
// were replaced.
FileSearch::~FileSearch()
{
    if (m_run)
        m_run->cancel();
    m_pool.waitForDone();
}

// Asks as for a folder that is not directly below the root, so the answer does not depend on the
// place.
bool FileSearch::isSkippedFolderName(QStringView name)
{
    const QByteArray bytes = QFile::encodeName(name.toString());
    return HomeFolderRules::isSkippedFolder(std::string_view(bytes.constData(), size_t(bytes.size())), false);
}

void FileSearch::setSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    if (onSearchingChanged)
        onSearchingChanged();
}

// Repeating the query that is still running leaves that run alone; repeating it after it has
// finished searches again.
void FileSearch::search(const FileQuery& query)
{
    if (m_current == query && m_isSearching)
        return;
    m_current = query;
    // Raised even for an empty query, so a result already queued by the old run is dropped on
    // arrival.
    ++m_generation;
    if (m_run) {
        m_run->cancel();
        m_run.reset();
    }
    if (query.isEmpty()) {
        setSearching(false);
        if (onResults)
            onResults(query, {});
        return;
    }

    auto run = std::make_shared<Run>();
    run->query = query;
    run->options = m_options;
    // Cleaning removes a trailing slash, so "/home/u/" becomes "/home/u" and joined paths get a
    // single one.
    run->root = QFile::encodeName(QDir::cleanPath(m_options.root)).toStdString();
    struct stat rootInfo {};
    if (::stat(run->root.c_str(), &rootInfo) != 0) {
        setSearching(false);
        if (onResults)
            onResults(query, {});
        return;
    }
    run->rootDevice = rootInfo.st_dev;
    // Counted from here, so waiting for a pool thread and asking the index use up the walk's time
    // too.
    run->deadline = std::chrono::steady_clock::now() + m_options.timeBudget;
    for (const QString& term : query.nameTerms) {
        QString pattern = term;
        pattern.remove(u'*');
        const QString folded = FileQueryMatcher::folded(pattern);
        run->hasTerms = true;
        const QByteArray bytes = folded.toUtf8();
        if (!isAscii(std::string_view(bytes.constData(), size_t(bytes.size()))))
            run->termsAreAscii = false;
        run->asciiTerms.emplace_back(bytes.constData(), size_t(bytes.size()));
    }
    const quint64 generation = m_generation;
    // Called on a pool thread. The generation is copied now because the member may have moved on
    // by the time the queued call runs.
    run->deliver = [this, generation](QList<QUrl> files) {
        QMetaObject::invokeMethod(this, [this, generation, files = std::move(files)]() mutable {
            finish(generation, std::move(files));
        }, Qt::QueuedConnection);
    };
    // Set before any task starts, since walkers count it down.
    run->workersLeft = m_options.threads;
    m_run = run;
    setSearching(true);
    if (m_index && m_index->isReady()) {
        m_pool.start([run, index = m_index.get(), pool = &m_pool] {
            FileIndex::Answer answer = index->search(run->query, run->options.resultLimit, &run->cancelled);
            if (run->cancelled)
                return;
            if (answer.unwatchedFolders.empty()) {
                report(run, std::move(answer.found));
                return;
            }
            // What the index cannot watch is walked, so no file goes missing.
            run->found = std::move(answer.found);
            // No lock is needed while filling these, as no walker has started yet.
            run->starts = answer.unwatchedFolders;
            run->folders.assign(answer.unwatchedFolders.begin(), answer.unwatchedFolders.end());
            // Copied first, because walkers already started lower workersLeft while this loop is
            // still running.
            const int walkers = run->workersLeft;
            for (int i = 0; i < walkers; ++i)
                pool->start([run] { walkAndReport(run); });
        });
        return;
    }
    run->starts = { run->root };
    run->folders.push_back(run->root);
    for (int i = 0; i < m_options.threads; ++i)
        m_pool.start([run] { walkAndReport(run); });
}

// Runs on the owning thread. If search 7 delivers after search 8 has begun, the numbers differ and
// its files are dropped without touching the new run.
void FileSearch::finish(quint64 generation, QList<QUrl> files)
{
    if (generation != m_generation)
        return;
    m_run.reset();
    // The searching state ends before the results go out, so a receiver of the results sees the
    // search as finished.
    setSearching(false);
    if (onResults && m_current)
        onResults(*m_current, files);
}
