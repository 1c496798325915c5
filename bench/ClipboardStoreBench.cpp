// The clipboard history at 100,000 rows (VANTREL_BENCH_CLIPBOARD_ROWS for another size): the
// launcher's search (300 rows: a common word, two words, a rare word, no words), adding new and
// repeated text, and the same searches once 20,000 fresh copies without those words lie on top.
// Every search runs ten times and the worst run is printed. The same statements are then run by
// the sqlite3 shell on a copy of the database as each phase left it, and the ratio is printed.
// Last, six 45 MB copies: recording them with searches meanwhile, listing and searching them, the
// memory the process then holds, and removing one.
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The environment is read once and the count kept, so the filling and the printed heading agree on
// the size. A value that is not a number reads as 0 and fills no rows.
int rowCount()
{
    static const int count = qEnvironmentVariableIsSet("VANTREL_BENCH_CLIPBOARD_ROWS")
        ? qEnvironmentVariableIntValue("VANTREL_BENCH_CLIPBOARD_ROWS")
        : 100'000;
    return count;
}
// Shared by the store's searches and by the LIMIT in searchSql, so both sides of the comparison
// ask for the same number of rows.
constexpr int searchLimit = 300;
// Fresh copies added in a fixed number, so every run searches the same history.
constexpr int freshCopies = 20'000;
constexpr int repeatedCopies = 2'000;
constexpr int searchRuns = 10;
const QString oneWord = QStringLiteral("meeting");
const QString twoWords = QStringLiteral("meeting notes");
// In a few dozen rows only, so the whole history is searched.
const QString rareWord = QStringLiteral("99999");
// Used by BM_AddDuplicate and by the hash lookup in shellAdds. It holds none of the searched
// words, so it does not add matches to the buried searches.
const QString duplicateText = QStringLiteral("the text copied again and again");

// Created on first use and deleted from disk at exit. The shared store's path comes from here, so
// the folder is built before that store and destroyed after it: the database is closed before its
// file goes.
QTemporaryDir& workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString databasePath()
{
    return workFolder().path() + QStringLiteral("/clipboard.sqlite");
}

// Each literal but the last ends in a space; without it the words at a seam would join into one.
// Both words of the two-word search are in the list, while "large" and "lorem" are not.
const QStringList& vocabulary()
{
    static const QStringList words = QStringLiteral(
        "alpha budget report draft meeting notes invoice address password server deploy release "
        "kitchen garden photo travel ticket flight hotel booking order shipping tracking number "
        "function return value error warning build test commit branch merge review comment issue "
        "question answer summary chapter paragraph sentence letter email phone contact calendar")
                                          .split(QLatin1Char(' '));
    return words;
}

// A copy history of realistic shape: prose, links, colours, with the newest rows last.
void fillDatabase()
{
    // The store is opened and closed again first because the inserts below need the items table,
    // and nothing here creates it. After that the rows go in through a plain connection, past the
    // store's own add.
    auto store = ClipboardStore::open(databasePath());
    if (!store)
        qFatal("cannot open %s", qPrintable(store.error().message));
    store->reset();
    auto database = SQLiteDatabase::open(databasePath());
    if (!database)
        qFatal("cannot open %s", qPrintable(database.error().message));
    // The fixed seed gives the same words and apps in each run of the program, so timings of two
    // runs come from the same history.
    QRandomGenerator random(42);
    const QStringList apps { "Firefox", "Terminal", "Text Editor", "Files", "Mail" };
    // One transaction for the whole fill, so SQLite commits once instead of once per row. The
    // first failing insert returns its error and ends the loop, and the program then stops.
    auto filled = (*database)->transaction([&]() -> std::expected<void, SQLiteError> {
        for (int row = 0; row < rowCount(); ++row) {
            QStringList words;
            // bounded(60) gives 0 to 59, so a row has 3 to 62 words before its number.
            const int length = 3 + random.bounded(60);
            for (int index = 0; index < length; ++index)
                words.append(vocabulary()[random.bounded(vocabulary().size())]);
            // The row number keeps texts distinct even when the random words repeat, and it is
            // what the rare word finds: with 100,000 rows the last one, row 99999, carries it.
            words.append(QString::number(row));
            const QString text = words.join(QLatin1Char(' '));
            const auto kind = ClipboardItem::Kind::text;
            // The hash comes from the store's own function, so these rows carry the same kind of
            // key as added ones. copied_at grows by one per row, and rows 0, 1000, 2000 and so on
            // are pinned: 100 of them at 100,000 rows.
            if (auto run = (*database)->run(
                    QStringLiteral("INSERT INTO items (kind, text, source_app, hash, copied_at, pinned) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    { SQLiteValue::text(ClipboardItem::rawValue(kind)), SQLiteValue::text(text),
                      SQLiteValue::text(apps[random.bounded(apps.size())]),
                      SQLiteValue::text(ClipboardStore::hash(kind, text, std::nullopt)),
                      SQLiteValue::real(1.7e9 + row), SQLiteValue::integer(row % 1000 == 0 ? 1 : 0) });
                !run)
                return run;
        }
        return {};
    });
    if (!filled)
        qFatal("cannot fill: %s", qPrintable(filled.error().message));
}

// One store for the benchmarks, snapshot and largeItems, opened at the first call. That call has
// to come after fillDatabase, which main ensures by filling before it runs a benchmark.
ClipboardStore& store()
{
    static std::unique_ptr<ClipboardStore> shared = [] {
        auto opened = ClipboardStore::open(databasePath());
        if (!opened)
            qFatal("cannot open %s", qPrintable(opened.error().message));
        return std::move(*opened);
    }();
    return *shared;
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

void BM_AddNewText(benchmark::State& state)
{
    // Static, so the numbering would go on rather than repeat a text if the function were entered
    // again. The texts hold none of the searched words: 20,000 iterations end at number 20000,
    // well short of 99999.
    static int counter = 0;
    for (auto _ : state) {
        auto id = store().add(ClipboardItem::Kind::text, QStringLiteral("fresh copy number %1").arg(++counter),
                              std::nullopt, QStringLiteral("Terminal"), std::nullopt, now());
        benchmark::DoNotOptimize(id);
    }
}

// Only the first iteration can meet a text the history does not have yet; the others add one that
// is already there, under a newer time.
void BM_AddDuplicate(benchmark::State& state)
{
    for (auto _ : state) {
        auto id = store().add(ClipboardItem::Kind::text, duplicateText, std::nullopt, QStringLiteral("Terminal"),
                              std::nullopt, now());
        benchmark::DoNotOptimize(id);
    }
}

// Registered several times under names such as search/SearchOneWord and search/BuriedOneWord. The
// same code thus runs before and after the fresh copies are added, and main picks the phase by
// name.
void search(benchmark::State& state, const QString& query)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(store().items(query, searchLimit));
}

const QString noWords;

// Makes an SQL string literal by doubling the quotes inside: it's becomes 'it''s'. The text is
// copied first because replace changes the string it is called on.
QString sqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The statement the shell runs in place of the store's search. Each word must occur in the text or
// in the app's name, and the words are joined with AND, so "meeting notes" also finds rows where
// the two stand apart.
QString searchSql(const QString& query)
{
    QStringList conditions;
    for (const QString& word : query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString pattern = sqlText(QLatin1Char('%') + word + QLatin1Char('%'));
        conditions.append(QStringLiteral("(text LIKE %1 OR source_app LIKE %1)").arg(pattern));
    }
    // A query without words leaves no conditions, and the WHERE must then go too, or the statement
    // would not parse.
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(" AND ");
    // The rare word puts '%99999%' into the text, which QString reads as a place marker numbered
    // 99. The second arg still fills the LIMIT because the lowest marker, %2, is replaced first. A
    // word beginning with 1 or 2 would upset that order.
    return QStringLiteral("SELECT id, kind, text, image_path, source_app, source_bundle, copied_at, pinned FROM items "
                          "%1 ORDER BY pinned DESC, copied_at DESC LIMIT %2;\n")
        .arg(where)
        .arg(searchLimit);
}

// The database as the benchmarks so far left it, for the shell to run on.
QString snapshot(const QString& name)
{
    store().items(QString(), 1); // the shared store exists before the copy is taken
    // The checkpoint moves the write-ahead log into the main file. Only that file is copied below,
    // so rows still in the log would otherwise be absent from the snapshot.
    auto database = SQLiteDatabase::open(databasePath());
    (void)(*database)->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString path = workFolder().path() + QLatin1Char('/') + name;
    // QFile::copy does not overwrite, so a file left under this name has to go first.
    QFile::remove(path);
    if (!QFile::copy(databasePath(), path))
        qFatal("cannot copy the database");
    return path;
}

// Seconds the shell takes for `script` on a fresh copy of `source`, less its start-up and open.
double shellSeconds(const QString& source, const QString& script)
{
    const QString copy = workFolder().path() + QStringLiteral("/copy.sqlite");
    const auto run = [&](const QString& input) {
        // Each run gets a new copy, so the rows one attempt of shellAdds inserts are not there for
        // the next. The copying is done before the timer starts and is not counted.
        QFile::remove(copy);
        if (!QFile::copy(source, copy))
            qFatal("cannot copy the database");
        QProcess shell;
        QElapsedTimer timer;
        timer.start();
        shell.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-bail"), copy });
        shell.write(input.toUtf8());
        // The end of input is what makes the shell quit. Without it the wait below, which has no
        // time limit, would not return.
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
        shell.readAllStandardOutput();
        // With -bail the shell stops at the first failing statement and exits with an error code,
        // so a broken script ends the program instead of passing for a fast one.
        if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
            qFatal("sqlite3 failed: %s", shell.readAllStandardError().constData());
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    };
    // The same connection settings as the store, so only the engine work is compared.
    const QString setup = QStringLiteral(".output /dev/null\nPRAGMA busy_timeout=5000;\nPRAGMA synchronous=NORMAL;\n");
    // Both start above any real time and keep the fastest of three attempts, which drops runs
    // slowed by other work on the machine.
    double best = 1e9;
    double baseline = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        baseline = std::min(baseline, run(setup + QStringLiteral("SELECT 1;\n")));
        best = std::min(best, run(setup + script));
    }
    // With 0.054 s for the script and 0.004 s for the bare start, 0.050 s remain. For a very short
    // script noise can make the difference negative; it is then cut to 0, and printComparison
    // shows a ratio of 0.
    return std::max(0.0, best - baseline);
}

// The name must equal the one under which RecordingReporter stores the measurement, such as
// search/SearchOneWord; printComparison pairs the two by it.
struct ShellResult {
    std::string benchmark;
    double secondsPerOperation;
};

std::vector<ShellResult> shellSearches(const QString& source, const char* prefix)
{
    constexpr int searches = 5;
    std::vector<ShellResult> results;
    // The prefix and these endings together must spell the names given to BENCHMARK_CAPTURE. Each
    // statement is sent five times in one script and the time divided by five.
    for (const auto& [name, query] : { std::pair { "OneWord", oneWord }, std::pair { "TwoWords", twoWords },
                                       std::pair { "RareWord", rareWord }, std::pair { "NoWords", noWords } })
        results.push_back({ std::string(prefix) + name,
                            shellSeconds(source, searchSql(query).repeated(searches)) / searches });
    return results;
}

// Two scripts of 500 adds each: a lookup by hash followed by an insert, and the same lookup
// followed by an update. Neither opens a transaction, so each insert or update commits by itself.
std::vector<ShellResult> shellAdds(const QString& source)
{
    constexpr int adds = 500;
    const double time = 1.7e9;
    QString newRows;
    QString repeats;
    for (int index = 0; index < adds; ++index) {
        const QString text = QStringLiteral("shell copy number %1").arg(index);
        const QString hash = ClipboardStore::hash(ClipboardItem::Kind::text, text, std::nullopt);
        // The time is written in fixed notation, as 1700000001.000. The default format keeps six
        // digits and would turn all of them into 1.7e+09.
        newRows += QStringLiteral("SELECT id FROM items WHERE hash = '%1';\n"
                                  "INSERT INTO items (kind, text, image_path, source_app, source_bundle, hash, "
                                  "copied_at) VALUES ('text', %2, NULL, 'Terminal', NULL, '%1', %3);\n")
                       .arg(hash, sqlText(text))
                       .arg(time + index, 0, 'f', 3);
        const QString duplicateHash = ClipboardStore::hash(ClipboardItem::Kind::text, duplicateText, std::nullopt);
        // The snapshot main passes was taken before the repeated text was added, so this lookup
        // finds nothing. The update therefore names the row with id 1 instead of relying on the
        // lookup's result.
        repeats += QStringLiteral("SELECT id FROM items WHERE hash = '%1';\n"
                                  "UPDATE items SET copied_at = %2, source_app = 'Terminal', source_bundle = NULL "
                                  "WHERE id = 1;\n")
                       .arg(duplicateHash)
                       .arg(time + index, 0, 'f', 3);
    }
    return {
        { "BM_AddNewText", shellSeconds(source, newRows) / adds },
        { "BM_AddDuplicate", shellSeconds(source, repeats) / adds },
    };
}

// Prints as the console reporter does and also keeps one time in seconds per benchmark. main
// passes the same object to its three runs, so the table at the end can draw on each of them.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // The worst of the repetitions (the "max" aggregate) for a repeated benchmark, the only run otherwise.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // The adjusted time is per iteration and in the benchmark's own unit; 5 in
            // milliseconds is divided by 1000 and kept as 0.005 s.
            const double value = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // The function name leaves out suffixes such as /iterations:20000, which would keep
            // BM_AddNewText from being found later. "max" is the statistic that repeated() adds.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "max")
                seconds[run.run_name.function_name] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// The ratio is the store's time over the shell's: 2 ms against 4 ms prints 0.50, and above 1 the
// store was slower. An operation that was not measured is left out.
void printComparison(const RecordingReporter& reporter, const std::vector<ShellResult>& shell)
{
    for (const ShellResult& result : shell) {
        const auto found = reporter.seconds.find(result.benchmark);
        if (found == reporter.seconds.end())
            continue;
        std::printf("%-22s %11.3f ms %11.3f ms %8.2f\n", result.benchmark.c_str(), found->second * 1e3,
                    result.secondsPerOperation * 1e3,
                    result.secondsPerOperation > 0 ? found->second / result.secondsPerOperation : 0.0);
    }
}

// Resident memory of this process from /proc/self/status, in MiB: anonymous and file-backed.
std::pair<double, double> residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double anonymous = 0;
    double file = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The kernel pads these lines with tabs and spaces. Once simplified, "RssAnon: 12288
            // kB" splits into three parts and gives 12 MiB. A field that is not found stays 0.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "RssAnon:")
                anonymous = parts[1].toDouble() / 1024;
            else if (parts.size() >= 2 && parts[0] == "RssFile:")
                file = parts[1].toDouble() / 1024;
        }
    }
    return { anonymous, file };
}

double millisecondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds this thread has waited for a CPU so far (the second field of its schedstat): on a
// loaded machine a search can be ready and still not run.
double runQueueMilliseconds()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    // Without the file the wait counts as 0, and largeItems then reports the plain search time as
    // the time less waiting.
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toDouble() / 1e6 : 0;
}

// Six copies of 45 MB each on top of the history, recorded as the clipboard monitor records them
// (on the store's thread) while a keystroke's search runs again and again on this thread; then what
// one keystroke's listing costs with them, and what removing one costs.
void largeItems()
{
    constexpr int count = 6;
    // The phrase has 27 characters and is repeated 1,747,626 times, which comes 18 characters
    // short of 45 MiB. A QString holds two bytes per character, so the text takes about twice that
    // in memory.
    const QString block = QStringLiteral("lorem ipsum dolor sit amet ").repeated(45 * 1024 * 1024 / 27);
    QObject context;
    double worstHanded = 0, worstWritten = 0, worstIndexed = 0, worstSearch = 0, worstRunning = 0;
    std::vector<double> searchTimes;
    int searches = 0;
    int searchesReadingFile = 0;
    std::int64_t lastID = 0;
    for (int index = 0; index < count; ++index) {
        // The callback below writes to these locals by reference. The search loop does not end
        // before written is set, so they outlive the callback.
        bool written = false;
        double writtenMs = 0;
        // The number makes the six texts differ, so none is a repeat of another, and "large" gives
        // the listing below a word that finds them.
        const QString copied = QStringLiteral("large %1 ").arg(index) + block;
        QElapsedTimer timer;
        timer.start();
        store().addInBackground(ClipboardItem::Kind::text, copied, std::nullopt,
                                QStringLiteral("Text Editor"), std::nullopt, now(), &context,
                                [&](const ClipboardStore::AddResult& added) {
                                    if (!added || !*added)
                                        qFatal("cannot add a large item");
                                    lastID = **added;
                                    written = true;
                                    writtenMs = millisecondsSince(timer);
                                });
        // Taken as soon as the call returns, so this is only the time the caller was held, not the
        // time until the row was written.
        worstHanded = std::max(worstHanded, millisecondsSince(timer));
        std::atomic<bool> idle = false;
        // waitUntilIdle blocks, so it gets a thread of its own while this one goes on searching.
        // idle is atomic because the two threads share it.
        std::thread waiter([&idle] {
            store().waitUntilIdle();
            idle = true;
        });
        for (;;) {
            QCoreApplication::processEvents();
            // Both flags are needed: the store can be idle before processEvents has delivered the
            // callback, and leaving then would lose the id and the time of writing.
            if (idle && written)
                break;
            const double queuedBefore = runQueueMilliseconds();
            QElapsedTimer search;
            search.start();
            benchmark::DoNotOptimize(store().items(oneWord, searchLimit));
            const double took = millisecondsSince(search);
            worstSearch = std::max(worstSearch, took);
            // A search that took 12 ms, 9 ms of them waiting for a CPU, counts as 3 ms here.
            worstRunning = std::max(worstRunning, took - (runQueueMilliseconds() - queuedBefore));
            searchTimes.push_back(took);
            ++searches;
            if (store().lastReadPagesFromFile() > 0)
                ++searchesReadingFile;
        }
        // The flags are checked between searches, so this can include the rest of a search that
        // was running when the indexing ended.
        worstIndexed = std::max(worstIndexed, millisecondsSince(timer));
        worstWritten = std::max(worstWritten, writtenMs);
        waiter.join();
    }
    std::sort(searchTimes.begin(), searchTimes.end());
    const auto percentile = [&searchTimes](double share) {
        // Takes the sorted time at the given share of the last index, rounded down: of 101 times
        // the median is at index 50 and p99 at index 99. With no searches at all it gives 0.
        return searchTimes.empty() ? 0.0 : searchTimes[static_cast<size_t>(share * double(searchTimes.size() - 1))];
    };
    const auto over10 = std::count_if(searchTimes.begin(), searchTimes.end(), [](double took) { return took > 10; });
    std::printf("recording six 45 MB copies (worst of six): caller held %.3f ms, row written after %.1f ms, whole "
                "text indexed after %.1f ms; %d searches for \"%s\" meanwhile: median %.3f ms, p99 %.3f ms, "
                "worst %.3f ms (at most %.3f ms less the time a search waited for a CPU), %lld over 10 ms, %d reading "
                "pages from the file\n",
                worstHanded, worstWritten, worstIndexed, searches, qPrintable(oneWord), percentile(0.5),
                percentile(0.99), worstSearch, worstRunning, static_cast<long long>(over10), searchesReadingFile);

    const auto [anonymousBefore, fileBefore] = residentMemory();
    // In turn: no words, a word that the six large copies contain, and one that they do not.
    for (const QString& query : { noWords, QStringLiteral("large"), oneWord }) {
        double worst = 0;
        qsizetype characters = 0;
        for (int run = 0; run < searchRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QList<ClipboardItem> rows = store().items(query, searchLimit);
            worst = std::max(worst, millisecondsSince(timer));
            // Reset in each run, so the printed number is what a single listing returned. It shows
            // how much of the 45 MB texts the rows carry.
            characters = 0;
            for (const ClipboardItem& row : rows)
                characters += row.text.size();
        }
        std::printf("six 45 MB items, query \"%s\": worst of %d %.3f ms, %lld characters listed\n",
                    qPrintable(query), searchRuns, worst, static_cast<long long>(characters));
    }
    const auto [anonymous, file] = residentMemory();
    std::printf("resident memory before listing %.1f MiB (anonymous %.1f, file-backed %.1f), after %.1f MiB "
                "(anonymous %.1f, file-backed %.1f)\n",
                anonymousBefore + fileBefore, anonymousBefore, fileBefore, anonymous + file, anonymous, file);

    QElapsedTimer removal;
    removal.start();
    store().remove(lastID);
    // Read before waiting for the store: this is the caller's share, and the time printed after
    // waitUntilIdle also covers the work remove leaves behind.
    const double removed = millisecondsSince(removal);
    store().waitUntilIdle();
    std::printf("removing one 45 MB copy: caller held %.3f ms, its text out of the index and the file after %.1f ms\n",
                removed, millisecondsSince(removal));
}

// Ten runs of a search, reported as their mean, median and worst.
void repeated(benchmark::internal::Benchmark* benchmark)
{
    // RecordingReporter looks for the name "max", so renaming this statistic would drop the
    // searches from the comparison.
    benchmark->Unit(benchmark::kMillisecond)
        ->Repetitions(searchRuns)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("max", [](const std::vector<double>& runs) {
            return *std::max_element(runs.begin(), runs.end());
        });
}

} // namespace

BENCHMARK_CAPTURE(search, SearchOneWord, oneWord)->Apply(repeated);
BENCHMARK_CAPTURE(search, SearchTwoWords, twoWords)->Apply(repeated);
BENCHMARK_CAPTURE(search, SearchRareWord, rareWord)->Apply(repeated);
BENCHMARK_CAPTURE(search, SearchNoWords, noWords)->Apply(repeated);
// The registration order is also the running order within "^BM_Add": the fresh copies go in first,
// then the repeated one.
BENCHMARK(BM_AddNewText)->Iterations(freshCopies);
BENCHMARK(BM_AddDuplicate)->Iterations(repeatedCopies);
BENCHMARK_CAPTURE(search, BuriedOneWord, oneWord)->Apply(repeated);
BENCHMARK_CAPTURE(search, BuriedTwoWords, twoWords)->Apply(repeated);
BENCHMARK_CAPTURE(search, BuriedRareWord, rareWord)->Apply(repeated);
BENCHMARK_CAPTURE(search, BuriedNoWords, noWords)->Apply(repeated);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Set before a store is opened, so that what is looked up in the user's data folder lands in
    // the temporary one and is deleted with it.
    qputenv("XDG_DATA_HOME", workFolder().path().toUtf8());
    benchmark::Initialize(&argc, argv);
    std::printf("filling %d rows...\n", rowCount());
    fillDatabase();

    RecordingReporter reporter;
    // The order of the phases matters because they share one database: search the filled history,
    // copy it, add the fresh rows, search again, copy again. The patterns given here decide what
    // runs, whatever filter stands on the command line.
    benchmark::RunSpecifiedBenchmarks(&reporter, "^search/Search");
    const QString filled = snapshot(QStringLiteral("filled.sqlite"));
    benchmark::RunSpecifiedBenchmarks(&reporter, "^BM_Add");
    benchmark::RunSpecifiedBenchmarks(&reporter, "^search/Buried");
    const QString buried = snapshot(QStringLiteral("buried.sqlite"));

    std::printf("\n%d rows; searches: worst of %d runs\n", rowCount(), searchRuns);
    std::printf("%-22s %14s %14s %8s\n", "operation", "Vantrel", "sqlite3 shell", "ratio");
    // The shell starts only now, on the two snapshots, so it does not compete with the store's
    // benchmarks for the machine. The adds are compared on the filled history, the state in which
    // BM_AddNewText began.
    printComparison(reporter, shellSearches(filled, "search/Search"));
    printComparison(reporter, shellAdds(filled));
    printComparison(reporter, shellSearches(buried, "search/Buried"));
    std::printf("targets: every search under 10 ms at 100,000 rows and 50 ms at 1,000,000, never slower than the "
                "shell; add under 1 ms\n\n");
    // Comes last because six texts of 45 MB would change the size of the database for any search
    // or snapshot after them.
    largeItems();
    benchmark::Shutdown();
    return 0;
}
