// Search over a generated snapshot of 1,000,000 records: p50 and p95 per kind of query at limits
// 50 and 500 (the first search of a snapshot folds its names once and is left out). With
// VANTREL_SEARCH_PATHS set, the snapshot's paths are written there, one a line, so that
// search-vs-plocate can index the same paths.
#include "StorageBenchData.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

int main()
{
    const ScanSnapshot snapshot = StorageBenchData::homeSnapshot(1'000'000);
    if (const QString out = qEnvironmentVariable("VANTREL_SEARCH_PATHS"); !out.isEmpty()) {
        QFile file(out);
        if (file.open(QIODevice::WriteOnly)) {
            for (const FileRecord& record : snapshot.records())
                file.write(StoragePath::toBytes(record.path) + '\n');
        }
    }
    QElapsedTimer fold;
    fold.start();
    snapshot.search(SearchQuery(QStringLiteral("warm")), 1);
    std::printf("first search (folds the names once): %.0f ms\n", fold.nsecsElapsed() / 1e6);

    const std::pair<const char*, QString> queries[] = {
        { "empty", QString() },
        { "one term", QStringLiteral("invoice") },
        { "two terms", QStringLiteral("holiday photo") },
        { "phrase", QStringLiteral("\"budget draft\"") },
        { "typo", QStringLiteral("invoise") },
        { "ext:", QStringLiteral("ext:pdf") },
        { ">1gb", QStringLiteral(">1gb") },
        { "recent", QStringLiteral("recent") },
        { "dev", QStringLiteral("dev") },
    };
    constexpr int runs = 21;
    std::printf("%-10s %6s %10s %10s %8s\n", "query", "limit", "p50 ms", "p95 ms", "results");
    for (const auto& [kind, text] : queries) {
        for (const qsizetype limit : { 50, 500 }) {
            std::vector<double> times;
            qsizetype found = 0;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer timer;
                timer.start();
                found = snapshot.search(SearchQuery(text), limit).size();
                times.push_back(timer.nsecsElapsed() / 1e6);
            }
            std::sort(times.begin(), times.end());
            std::printf("%-10s %6lld %10.1f %10.1f %8lld\n", kind, (long long)limit, times[runs / 2],
                times[size_t(runs * 0.95)], (long long)found);
        }
    }
    return 0;
}
