// Time for a name query to answer over a generated home of 200,000 files, beside `find -iname`
// and `plocate` on a database of the same tree, with warm caches. Our search reports once, with
// its complete answer, so it is set against find's complete run; find's first printed line is
// shown too. The tree is made once and kept in VANTREL_BENCH_HOME (default
// /var/tmp/vantrel-bench-home; /tmp is left out of plocate databases). Its size is
// VANTREL_BENCH_FILES (default 200000), the query VANTREL_BENCH_QUERY (default "quarterly"), the
// walking threads VANTREL_BENCH_THREADS (default: the search's own choice).
// One file in ten lies in hidden and build folders, as in a lived-in home: our walk skips them,
// plain find walks them; "find pruned" skips the same folders.
#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/FileSearch/FileSearch.h"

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
#include <map>
#include <string>

#include <fcntl.h>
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

const char* const topFolders[] = { "Documents", "Pictures", "Music", "Videos", "Downloads", "Projects", "Desktop" };
// The query's word is not among these: it is placed in a known share of file names only.
const char* const words[] = { "report", "notes", "draft", "invoice", "holiday", "scan", "photo", "budget", "meeting",
    "summary", "backup", "design", "letter", "recipe", "travel", "archive", "export", "sketch", "plan", "minutes" };
const char* const extensions[] = { ".pdf", ".txt", ".jpg", ".png", ".odt", ".ods", ".mp3", ".mov", ".zip", ".md", ".cpp", ".py" };

void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// Folders of fifty files, three levels below the top folders; one file in ten goes to hidden
// and build folders. Roughly one name in four hundred holds the query word.
bool makeTree()
{
    const QString root = treeRoot();
    const QString marker = root + QStringLiteral("/.vantrel-bench-v2-%1").arg(fileCount());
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
        touch(folder + '/' + word + '-' + QByteArray::number(i) + extensions[(r >> 9) % 12]);
    }
    touch(QFile::encodeName(marker));
    std::fprintf(stderr, "building the plocate database...\n");
    QProcess updatedb;
    updatedb.start(QStringLiteral("updatedb"), { QStringLiteral("--database-root"), root, QStringLiteral("--output"),
        database(), QStringLiteral("--require-visibility"), QStringLiteral("0"), QStringLiteral("--prunepaths"), QString(),
        QStringLiteral("--prunefs"), QString(), QStringLiteral("--prunenames"), QString() });
    updatedb.waitForFinished(-1);
    return updatedb.exitCode() == 0;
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
    for (const char* tool : { "find", "plocate", "updatedb" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed (scripts/setup installs it)\n", tool);
            return 1;
        }
    if (!makeTree()) {
        std::fprintf(stderr, "could not build the plocate database\n");
        return 1;
    }
    // Warm the caches so every contender reads the tree from memory.
    QProcess::execute(QStringLiteral("find"), { treeRoot(), QStringLiteral("-name"), QStringLiteral("x") });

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
    benchmark::Shutdown();
    return 0;
}
