// Search over a generated snapshot of 1,000,000 records: p50 and p95 per kind of query at limits
// 50 and 500, and the first search of the same snapshot stored and loaded again (what a user
// meets after a restart). With VANTREL_SEARCH_PATHS set, the snapshot's paths are written there,
// one a line, so that search-vs-plocate can index the same paths.
#include "StorageBenchData.h"

#include "VantrelCore/Storage/SQLiteSnapshotStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Nanoseconds divided by 1e6 keep the fraction of a millisecond that QElapsedTimer::elapsed()
// would drop.
double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main()
{
    // Held in an optional so that it can be destroyed partway through main, before the stored copy
    // is loaded.
    std::optional<ScanSnapshot> generated = StorageBenchData::homeSnapshot(1'000'000);
    if (const QString out = qEnvironmentVariable("VANTREL_SEARCH_PATHS"); !out.isEmpty()) {
        QFile file(out);
        if (file.open(QIODevice::WriteOnly)) {
            for (const FileRecord& record : generated->records())
                file.write(StoragePath::toBytes(record.path) + '\n');
        }
    }

    // The snapshot a user searches after a restart is the stored one, loaded again.
    QTemporaryDir dir;
    auto store = SQLiteSnapshotStore::open(dir.path() + QStringLiteral("/scans.sqlite"));
    // The order matters: the store is dereferenced only once opening it is known to have
    // succeeded.
    if (!store || !(*store)->replace(*generated)) {
        std::fprintf(stderr, "could not store the snapshot\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer freshTimer;
    freshTimer.start();
    generated->search(SearchQuery(QStringLiteral("warm")), 50);
    const double freshFirstMs = msSince(freshTimer);
    // Ends the generated snapshot's life before the load is timed. From here the optional is empty
    // and must not be dereferenced.
    generated.reset();
    timer.restart();
    auto loaded = (*store)->loadLatest();
    const double loadMs = msSince(timer);
    // Tested from the outside in: a failed load, then a load that held no snapshot, then a wrong
    // record count. Each dereference relies on the test before it.
    if (!loaded || !*loaded || (*loaded)->records().size() != 1'000'000) {
        std::fprintf(stderr, "could not load the snapshot\n");
        return 1;
    }
    const ScanSnapshot snapshot = **loaded;
    // Assigning an error destroys the value the result held, leaving the copy above as the one
    // used from here on. It happens before the timer restarts, so the clean-up is not counted in
    // the first search.
    loaded = std::unexpected(VantrelError::unavailable(QString()));
    timer.restart();
    // No other search of the loaded snapshot may come before this one, or the figure would stop
    // being that of a first search.
    const qsizetype firstFound = snapshot.search(SearchQuery(QStringLiteral("invoice")), 50).size();
    const double firstMs = msSince(timer);
    std::printf("load of the stored snapshot: %.0f ms; its first search (\"invoice\", limit 50): %.1f ms, %lld results\n",
        loadMs, firstMs, (long long)firstFound);
    std::printf("first search of the freshly made snapshot (\"warm\", limit 50): %.1f ms\n", freshFirstMs);

    // The first string is just the label printed for the row; the second is the text searched for.
    const std::pair<const char*, QString> queries[] = {
        { "empty", QString() },
        { "one letter", QStringLiteral("e") },
        { "two letters", QStringLiteral("re") },
        { "one term", QStringLiteral("invoice") },
        { "two terms", QStringLiteral("holiday photo") },
        { "phrase", QStringLiteral("\"budget draft\"") },
        { "typo", QStringLiteral("invoise") },
        { "no match", QStringLiteral("quixotic") },
        { "no match 3", QStringLiteral("qzx") },
        { "ext:", QStringLiteral("ext:pdf") },
        { "photos", QStringLiteral("photos") },
        { "type:file", QStringLiteral("type:file") },
        { "folders", QStringLiteral("folders") },
        { ">1gb", QStringLiteral(">1gb") },
        { "<10kb", QStringLiteral("<10kb") },
        { "recent", QStringLiteral("recent") },
        { "old", QStringLiteral("old") },
        { "dev", QStringLiteral("dev") },
        { "in:", QStringLiteral("in:downloads") },
        { "e in:", QStringLiteral("e in:trip") },
    };
    constexpr int runs = 21;
    std::printf("%-12s %6s %10s %10s %8s\n", "query", "limit", "p50 ms", "p95 ms", "results");
    for (const auto& [kind, text] : queries) {
        for (const qsizetype limit : { 50, 500 }) {
            std::vector<double> times;
            qsizetype found = 0;
            for (int i = 0; i < runs; ++i) {
                timer.restart();
                // The SearchQuery is built inside the timed span, so its construction counts in
                // each run. The first search has already been made above, so these are figures for
                // repeated searches.
                found = snapshot.search(SearchQuery(text), limit).size();
                times.push_back(msSince(timer));
            }
            std::sort(times.begin(), times.end());
            // With 21 sorted runs, p50 is times[10], the middle one, and p95 is times[19], since
            // 21 * 0.95 = 19.95 is cut to 19. That is the second slowest run, so a single outlier
            // does not set p95.
            std::printf("%-12s %6lld %10.1f %10.1f %8lld\n", kind, (long long)limit, times[runs / 2],
                times[size_t(runs * 0.95)], (long long)found);
        }
    }
    return 0;
}
