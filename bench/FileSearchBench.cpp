// File search over a generated home of 200,000 files (VANTREL_BENCH_FILES), with warm caches:
//  - the walk that answers until the index is ready, for a name query (VANTREL_BENCH_QUERY,
//    default "quarterly"), beside `find -iname` and `plocate`; our search reports once, with its
//    complete answer, so it is set against find's complete run; find's first line is shown too;
//  - the index, for each kind of file query, beside plocate on a database of the same paths
//    (the paths the index holds, through `plocate-build -p`) for the nearest query plocate has;
//  - the time from start to a usable index, first from the folder and then from its kept file;
//    the index's memory per path; the time for a file made or renamed to show in results.
// The tree is made once and kept in VANTREL_BENCH_HOME (default /var/tmp/vantrel-bench-home;
// /tmp is left out of plocate databases). Files are sparse, of assorted sizes and change times.
// One file in ten lies in hidden and build folders, as in a lived-in home: our walk skips them,
// plain find walks them; "find pruned" skips the same folders. The walking threads are
// VANTREL_BENCH_THREADS (default: the search's own choice).
#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/FileSearch/FileIndex.h"
#include "LauncherCore/FileSearch/FileSearch.h"
#include "LauncherCore/FileSearch/InotifyFolderWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString setting(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QString treeRoot() { return setting("VANTREL_BENCH_HOME", QStringLiteral("/var/tmp/vantrel-bench-home")); }
int fileCount() { return setting("VANTREL_BENCH_FILES", QStringLiteral("200000")).toInt(); }
QString query() { return setting("VANTREL_BENCH_QUERY", QStringLiteral("quarterly")); }
QString database() { return treeRoot() + QStringLiteral(".plocate.db"); }
QString indexFile() { return treeRoot() + QStringLiteral(".vantrel-index"); }

const char* const topFolders[] = { "Documents", "Pictures", "Music", "Videos", "Downloads", "Projects", "Desktop" };
// The query's word is not among these: it is placed in a known share of file names only.
const char* const words[] = { "report", "notes", "draft", "invoice", "holiday", "scan", "photo", "budget", "meeting",
    "summary", "backup", "design", "letter", "recipe", "travel", "archive", "export", "sketch", "plan", "minutes" };
const char* const extensions[] = { ".pdf", ".txt", ".jpg", ".png", ".odt", ".ods", ".mp3", ".mov", ".zip", ".md", ".cpp", ".py" };

void touch(const QByteArray& path, qint64 size = 0, qint64 ageSeconds = 0)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (size > 0 && ::ftruncate(fd, size) != 0)
        std::perror("ftruncate");
    if (ageSeconds > 0) {
        struct timespec times[2] {};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= ageSeconds;
        times[1] = times[0];
        ::futimens(fd, times);
    }
    ::close(fd);
}

// Folders of fifty files, three levels below the top folders; one file in ten goes to hidden
// and build folders. Roughly one name in four hundred holds the query word.
bool makeTree()
{
    const QString root = treeRoot();
    const QString marker = root + QStringLiteral("/.vantrel-bench-v3-%1").arg(fileCount());
    if (QFile::exists(marker))
        return true;
    std::fprintf(stderr, "making %d files under %s...\n", fileCount(), qPrintable(root));
    QDir(root).removeRecursively();
    unsigned seed = 12345;
    const auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 8) & 0xffffff; };
    const int total = fileCount();
    constexpr int perFolder = 50;
    QByteArray folder;
    for (int i = 0; i < total; ++i) {
        if (i % perFolder == 0) {
            const int n = i / perFolder;
            QString path;
            if (n % 10 == 9) {
                static const char* const hidden[] = { ".cache/thumbnails", ".local/share/app", "Projects/site/node_modules/pkg",
                    ".config/tool" };
                path = root + u'/' + QLatin1StringView(hidden[n % 4]) + QStringLiteral("/%1/%2").arg(n % 17).arg(n);
            } else {
                path = root + u'/' + QLatin1StringView(topFolders[n % 7]) + QStringLiteral("/%1-%2/%3/%4")
                           .arg(QLatin1StringView(words[n % 20])).arg(n % 23).arg(n % 11).arg(n);
            }
            QDir().mkpath(path);
            folder = QFile::encodeName(path);
        }
        const unsigned r = next();
        const char* word = (r % 400 == 0) ? "quarterly" : words[r % 20];
        // Sizes from nothing to 8 MB, most small; change times over the last 400 days.
        const unsigned shape = next();
        const qint64 size = qint64(shape % 1024) << ((shape >> 10) % 14);
        const qint64 age = qint64(next() % (400 * 24)) * 3600 + 60;
        touch(folder + '/' + word + '-' + QByteArray::number(i) + extensions[(r >> 9) % 12], size, age);
    }
    touch(QFile::encodeName(marker));
    return true;
}

// plocate's database of the paths the index holds: the tree without what the search leaves out.
bool makeDatabase()
{
    std::fprintf(stderr, "building the plocate database of the same paths...\n");
    const QString list = treeRoot() + QStringLiteral(".paths");
    QProcess find;
    find.setStandardOutputFile(list);
    find.start(QStringLiteral("find"), QStringList { treeRoot(), QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("(") }
        << QStringLiteral("-name") << QStringLiteral(".*") << QStringLiteral("-o") << QStringLiteral("-name")
        << QStringLiteral("node_modules") << QStringLiteral(")") << QStringLiteral("-prune") << QStringLiteral("-o")
        << QStringLiteral("-print"));
    find.waitForFinished(-1);
    QProcess build;
    build.start(QStringLiteral("plocate-build"), { QStringLiteral("-p"), QStringLiteral("-l"), QStringLiteral("no"), list, database() });
    build.waitForFinished(-1);
    QFile::remove(list);
    return find.exitCode() == 0 && build.exitCode() == 0;
}

int ourMatches = 0;

// One name query through the launcher's file search, to its report.
void BM_FileSearch(benchmark::State& state)
{
    FileSearch::Options options;
    options.root = treeRoot();
    options.timeBudget = std::chrono::minutes(1);
    options.entryBudget = 100'000'000;
    options.threads = setting("VANTREL_BENCH_THREADS", QStringLiteral("0")).toInt();
    options.useIndex = false;
    FileSearch search(options);
    QEventLoop loop;
    search.onResults = [&](const FileQuery&, const QList<QUrl>& files) {
        ourMatches = int(files.size());
        loop.quit();
    };
    const FileQuery parsed = FileQuery::parse(query(), QDateTime::currentDateTimeUtc());
    for (auto _ : state) {
        search.search(parsed);
        loop.exec();
    }
    state.counters["matches"] = ourMatches;
    state.counters["threads"] = options.threads > 0 ? options.threads : std::clamp(QThread::idealThreadCount(), 2, 8);
}
BENCHMARK(BM_FileSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Runs a tool to its end; with `firstLine`, the time is taken at its first line of output.
void runTool(benchmark::State& state, const QString& program, const QStringList& arguments, bool firstLine)
{
    int lines = 0;
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        if (firstLine) {
            while (!process.canReadLine() && process.waitForReadyRead(-1)) { }
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
            process.kill();
            process.waitForFinished(-1);
        } else {
            process.waitForFinished(-1);
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
            lines = int(process.readAllStandardOutput().count('\n'));
        }
    }
    if (!firstLine)
        state.counters["matches"] = lines;
}

QStringList findArguments(bool pruned)
{
    QStringList arguments { treeRoot() };
    if (pruned)
        arguments << QStringLiteral("(") << QStringLiteral("-name") << QStringLiteral(".*") << QStringLiteral("-o")
                  << QStringLiteral("-name") << QStringLiteral("node_modules") << QStringLiteral(")")
                  << QStringLiteral("-prune") << QStringLiteral("-o");
    arguments << QStringLiteral("-iname") << u'*' + query() + u'*' << QStringLiteral("-print");
    return arguments;
}

void BM_Find(benchmark::State& state) { runTool(state, QStringLiteral("find"), findArguments(false), false); }
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

void BM_FindPruned(benchmark::State& state) { runTool(state, QStringLiteral("find"), findArguments(true), false); }
BENCHMARK(BM_FindPruned)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

void BM_FindFirstLine(benchmark::State& state) { runTool(state, QStringLiteral("find"), findArguments(false), true); }
BENCHMARK(BM_FindFirstLine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

void BM_Plocate(benchmark::State& state)
{
        // File names only, as the other two match.
    runTool(state, QStringLiteral("plocate"),
        { QStringLiteral("-d"), database(), QStringLiteral("-i"), QStringLiteral("-b"), query() }, false);
}
BENCHMARK(BM_Plocate)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

// Each kind of file query, and the nearest plocate query: plocate has names only, so a size or
// date filter is set against the name query it narrows.
struct QueryKind {
    const char* label;
    const char* text;
    QStringList plocate;
};
const QueryKind queryKinds[] = {
    { "name", "quarterly", { "-i", "-b", "quarterly" } },
    { "two names", "quarterly 12", { "-i", "-b", "quarterly", "12" } },
    { "kind", "pdfs", { "-i", "-b", ".pdf" } },
    { "name and size", "quarterly over 1 mb", { "-i", "-b", "quarterly" } },
    { "name and date", "quarterly last week", { "-i", "-b", "quarterly" } },
    { "kind, size, largest", "largest pdfs over 1 mb", { "-i", "-b", ".pdf" } },
    { "folders by name", "budget folders", { "-i", "-b", "budget" } },
};

FileSearch* indexed = nullptr;

// One query through the launcher's file search answering from its index, to its report.
void indexedSearch(benchmark::State& state, const QueryKind& kind)
{
    QEventLoop loop;
    int matches = 0;
    indexed->onResults = [&](const FileQuery&, const QList<QUrl>& files) {
        matches = int(files.size());
        loop.quit();
    };
    const FileQuery parsed = FileQuery::parse(QString::fromUtf8(kind.text), QDateTime::currentDateTimeUtc());
    for (auto _ : state) {
        indexed->search(parsed);
        loop.exec();
    }
    state.counters["matches"] = matches;
}

void plocateSearch(benchmark::State& state, const QueryKind& kind)
{
    runTool(state, QStringLiteral("plocate"), QStringList { QStringLiteral("-d"), database() } + kind.plocate, false);
}

// Until `done` holds, waits on the index's change signal.
bool waitForChange(FileIndex& index, const std::function<bool()>& done)
{
    QEventLoop loop;
    int changes = 0;
    const auto connection = QObject::connect(&index, &FileIndex::changed, &loop, [&] {
        ++changes;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    int seen = 0;
    // A change taken in while `done` ran its search is already counted.
    while (!done() && timer.elapsed() < 10000) {
        if (changes == seen)
            loop.exec();
        seen = changes;
    }
    QObject::disconnect(connection);
    return done();
}

bool finds(FileSearch& search, const QString& text, const QString& name)
{
    QEventLoop loop;
    bool found = false;
    search.onResults = [&](const FileQuery&, const QList<QUrl>& files) {
        for (const QUrl& file : files)
            found = found || file.fileName() == name;
        loop.quit();
    };
    search.search(FileQuery::parse(text, QDateTime::currentDateTimeUtc()));
    loop.exec();
    return found;
}

// Milliseconds from a change on disk to a search that shows it.
double timeToShow(FileSearch& search, const std::function<void()>& change, const QString& text, const QString& name)
{
    QElapsedTimer timer;
    timer.start();
    change();
    if (!waitForChange(*search.index(), [&] { return finds(search, text, name); }))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

// Milliseconds from start to a ready index.
double timeToReady(FileIndex& index)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QObject::connect(&index, &FileIndex::ready, &loop, &QEventLoop::quit);
    index.start();
    loop.exec();
    return timer.nsecsElapsed() / 1e6;
}

// Keeps each benchmark's mean wall time for the ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const char* tool : { "find", "plocate", "plocate-build" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed (scripts/setup installs it)\n", tool);
            return 1;
        }
    if (!makeTree() || !makeDatabase()) {
        std::fprintf(stderr, "could not make the tree or the plocate database\n");
        return 1;
    }
    // Warm the caches so every contender reads the tree from memory.
    QProcess::execute(QStringLiteral("find"), { treeRoot(), QStringLiteral("-name"), QStringLiteral("x") });

    // Start-up: from the folder, then from the kept file (the folder is read again after that,
    // which is waited for so it does not share the processor with the timings below).
    FileIndex::Options indexOptions { treeRoot(), indexFile(), 0, [] { return std::make_unique<InotifyFolderWatcher>(); } };
    QFile::remove(indexFile());
    double fromFolder = 0, fromFile = 0;
    qint64 paths = 0, bytes = 0;
    {
        FileIndex index(indexOptions);
        fromFolder = timeToReady(index);
        paths = index.pathCount();
        bytes = index.memoryBytes();
    }
    FileSearch::Options searchOptions;
    searchOptions.root = treeRoot();
    searchOptions.indexFile = indexFile();
    {
        auto index = std::make_unique<FileIndex>(indexOptions);
        fromFile = timeToReady(*index);
    }
    searchOptions.useIndex = true;
    FileSearch withIndex(searchOptions);
    {
        QEventLoop loop;
        QObject::connect(withIndex.index(), &FileIndex::changed, &loop, &QEventLoop::quit);
        loop.exec(); // loaded, then read again from the folder
    }
    indexed = &withIndex;
    for (const QueryKind& kind : queryKinds) {
        benchmark::RegisterBenchmark((std::string("BM_Index/") + kind.label).c_str(), indexedSearch, kind)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
        benchmark::RegisterBenchmark((std::string("BM_PlocateSamePaths/") + kind.label).c_str(), plocateSearch, kind)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
    }

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const char* name) {
        for (const auto& [key, value] : reporter.times)
            if (key.rfind(name, 0) == 0)
                return value;
        return 0.0;
    };
    const double ours = time("BM_FileSearch/");
    if (ours > 0) {
        std::printf("\n%d files, query \"%s\": FileSearch answers in %.1f ms\n", fileCount(), qPrintable(query()), ours);
        const std::pair<const char*, const char*> peers[] = { { "BM_Find/", "find -iname (whole run)" },
            { "BM_FindPruned/", "find -iname, same folders pruned" }, { "BM_FindFirstLine/", "find -iname, first line" },
            { "BM_Plocate/", "plocate -b on its database" } };
        for (const auto& [name, label] : peers)
            if (const double peer = time(name); peer > 0)
                std::printf("  %-34s %8.1f ms   peer / ours = %.2f\n", label, peer, peer / ours);
        std::printf("  target: faster than find -iname (ratio above 1)\n");
    }

    std::printf("\nindex of %lld paths: ready from the folder in %.0f ms, from its kept file in %.0f ms; "
                "%.1f bytes of memory per path\n", static_cast<long long>(paths), fromFolder, fromFile,
                paths > 0 ? double(bytes) / double(paths) : 0.0);
    std::printf("  %-22s %-26s %10s %12s %8s\n", "query kind", "query", "index ms", "plocate ms", "ratio");
    for (const QueryKind& kind : queryKinds) {
        const double index = time((std::string("BM_Index/") + kind.label + "/").c_str());
        const double peer = time((std::string("BM_PlocateSamePaths/") + kind.label + "/").c_str());
        if (index > 0 && peer > 0)
            std::printf("  %-22s %-26s %10.2f %12.2f %8.2f   (plocate %s)\n", kind.label, kind.text, index, peer, peer / index,
                        qPrintable(kind.plocate.join(u' ')));
    }
    std::printf("  ratio = plocate / index; target: at least 1\n");

    // A file made, then renamed, in a folder deep in the tree.
    const QString folder = treeRoot() + QStringLiteral("/Documents/report-0/0/0");
    QDir().mkpath(folder);
    const QString made = QStringLiteral("zephyr-%1.txt").arg(QCoreApplication::applicationPid());
    const QString renamed = QStringLiteral("zenith-%1.txt").arg(QCoreApplication::applicationPid());
    const double madeMs = timeToShow(withIndex, [&] { touch(QFile::encodeName(folder + u'/' + made)); }, QStringLiteral("zephyr"), made);
    const double renamedMs = timeToShow(withIndex, [&] { QFile::rename(folder + u'/' + made, folder + u'/' + renamed); },
                                        QStringLiteral("zenith"), renamed);
    QFile::remove(folder + u'/' + renamed);
    std::printf("  a file made shows in results after %.1f ms, a file renamed after %.1f ms (target: under 1000)\n",
                madeMs, renamedMs);
    benchmark::Shutdown();
    return 0;
}
