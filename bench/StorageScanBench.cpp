// Scanning a warm tree, scanning and storing it, and storing and loading a large snapshot, as the
// storage library does them. The scan root comes from VANTREL_SCAN_ROOT (default /usr);
// scan-vs-du-gdu runs each benchmark in its own process beside du, gdu and ncdu on the same tree.
#include "VantrelCore/Storage/DiskScanner.h"
#include "VantrelCore/Storage/SQLiteSnapshotStore.h"
#include "StorageBenchData.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QString scanRoot()
{
    const QString root = qEnvironmentVariable("VANTREL_SCAN_ROOT");
    return root.isEmpty() ? QStringLiteral("/usr") : root;
}

// The highest resident size the process has reached so far, which Linux reports in KiB. It never
// falls, so a benchmark that runs later in the same process also carries the peak of the earlier
// ones.
double peakRssBytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

// Reads the stream until it ends and keeps the completed snapshot; other events are passed over.
// Empty when the stream ends without one, which the callers report as a failed scan.
std::optional<ScanSnapshot> scanOnce(const QString& root)
{
    ScanStream stream = DiskScanner().scan(ScanScope(root));
    std::optional<ScanSnapshot> snapshot;
    while (std::optional<ScanEvent> event = stream.next()) {
        if (const ScanSnapshot* done = event->completedSnapshot())
            snapshot = *done;
    }
    return snapshot;
}

void StorageScan(benchmark::State& state)
{
    const QString root = scanRoot();
    qsizetype records = 0;
    for (auto _ : state) {
        const std::optional<ScanSnapshot> snapshot = scanOnce(root);
        if (!snapshot) {
            state.SkipWithError("scan failed");
            return;
        }
        records = snapshot->records().size();
    }
    state.counters["records"] = double(records);
    // The peak of the whole process is shared out over the records, so a small tree shows a larger
    // figure. The lower bound of 1 avoids dividing by zero.
    state.counters["peak_rss_per_record"] = peakRssBytes() / double(std::max<qsizetype>(records, 1));
}
// Wall time also counts waiting for the disk, which CPU time would leave out.
BENCHMARK(StorageScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void StorageScanAndStore(benchmark::State& state)
{
    const QString root = scanRoot();
    QTemporaryDir dir;
    // Opened once outside the loop, so from the second iteration on the store already holds a
    // snapshot when replace runs.
    auto store = SQLiteSnapshotStore::open(dir.path() + QStringLiteral("/scans.sqlite"));
    if (!store) {
        state.SkipWithError("no store");
        return;
    }
    qsizetype records = 0;
    for (auto _ : state) {
        const std::optional<ScanSnapshot> snapshot = scanOnce(root);
        if (!snapshot || !(*store)->replace(*snapshot)) {
            state.SkipWithError("scan or store failed");
            return;
        }
        records = snapshot->records().size();
    }
    state.counters["records"] = double(records);
}
BENCHMARK(StorageScanAndStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void StorageReplaceAndLoadMillion(benchmark::State& state)
{
    QTemporaryDir dir;
    auto store = SQLiteSnapshotStore::open(dir.path() + QStringLiteral("/scans.sqlite"));
    if (!store) {
        state.SkipWithError("no store");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<ScanSnapshot> snapshot = StorageBenchData::homeSnapshot(1'000'000);
        // Read after the records are generated, so it holds the peak that generation alone caused.
        // If peak_rss_mb ends up equal to it, storing and loading never went above that peak.
        const double rssBefore = peakRssBytes();
        state.ResumeTiming();
        // Splits the iteration into its two steps, which the benchmark's own timer reports only as
        // a sum.
        QElapsedTimer timer;
        timer.start();
        if (!(*store)->replace(*snapshot)) {
            state.SkipWithError("replace failed");
            return;
        }
        const double replaceMs = timer.nsecsElapsed() / 1e6;
        // The caller keeps only what it loads.
        snapshot.reset();
        // Restarted after the snapshot is freed, so load_ms leaves that out, though the
        // benchmark's own time still includes it.
        timer.restart();
        auto loaded = (*store)->loadLatest();
        // Three cases count as failure: the load returned an error, the store held no snapshot, or
        // the number of records differs from what was stored.
        if (!loaded || !*loaded || (*loaded)->records().size() != 1'000'000) {
            state.SkipWithError("load failed");
            return;
        }
        const double loadMs = timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        // Shown apart: the path index a loaded snapshot builds on its first lookup.
        timer.restart();
        benchmark::DoNotOptimize((*loaded)->children((*loaded)->scope().root));
        state.counters["first_lookup_ms"] = timer.nsecsElapsed() / 1e6;
        state.counters["replace_ms"] = replaceMs;
        state.counters["load_ms"] = loadMs;
        state.counters["peak_rss_mb"] = peakRssBytes() / 1e6;
        state.counters["rss_after_generation_mb"] = rssBefore / 1e6;
        // Overwriting the result with an error destroys the loaded snapshot while timing is
        // paused, so freeing a million records is not measured.
        loaded = std::unexpected(VantrelError::unavailable(QString()));
        state.ResumeTiming();
    }
}
// One iteration is enough for the counters, since a further one would overwrite them and start
// from the peak of the one before.
BENCHMARK(StorageReplaceAndLoadMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

// The supplied main accepts --benchmark_filter, which lets a process run a single benchmark and
// keep its memory peak to itself.
BENCHMARK_MAIN();
