// Scores one query against a million real file paths, one core. The candidates come from the file
// named by VANTREL_BENCH_LIST (one per line), else from walking /usr, repeated under numbered
// prefixes until there are VANTREL_BENCH_COUNT of them (default one million). The query is
// VANTREL_BENCH_QUERY (default "shareicons"). bench/fuzzy-vs-fzf runs fzf on the same input.
// Beside the in-memory scoring, two programs do what `fzf --filter` does, for a comparison of
// like with like: read the list file, score every line and, for a query that matches, sort the
// matches best first and write them to VANTREL_BENCH_OUT (default /dev/null).
#include "LauncherCore/Search/FuzzyMatcher.h"

#include <QDirIterator>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString environment(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

qsizetype candidateCount() { return environment("VANTREL_BENCH_COUNT", u"1000000"_qs).toLongLong(); }

QString query() { return environment("VANTREL_BENCH_QUERY", u"shareicons"_qs); }

// The same rule as bench/fuzzy-vs-fzf: the real paths first, then copies under "/mirrorN".
QList<QByteArray> loadLines()
{
    QList<QByteArray> lines;
    const QString listPath = qEnvironmentVariable("VANTREL_BENCH_LIST");
    if (!listPath.isEmpty()) {
        QFile file(listPath);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    lines.append(line);
            }
        }
        return lines;
    }
    QList<QByteArray> real { "/usr" };
    QDirIterator it(u"/usr"_qs, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        real.append(it.next().toUtf8());
    const qsizetype wanted = candidateCount();
    for (int copy = 0; lines.size() < wanted && !real.isEmpty(); ++copy) {
        const QByteArray prefix = copy == 0 ? QByteArray() : "/mirror" + QByteArray::number(copy);
        for (const QByteArray& path : real) {
            if (lines.size() >= wanted)
                break;
            lines.append(prefix + path);
        }
    }
    return lines;
}

const QList<QByteArray>& lines()
{
    static const QList<QByteArray> loaded = loadLines();
    return loaded;
}

const QList<QString>& candidates()
{
    static const QList<QString> decoded = [] {
        QList<QString> list;
        list.reserve(lines().size());
        for (const QByteArray& line : lines())
            list.append(QString::fromUtf8(line));
        return list;
    }();
    return decoded;
}

void reportCounters(benchmark::State& state, qsizetype matches)
{
    state.SetItemsProcessed(state.iterations() * qint64(candidates().size()));
    state.counters["candidates"] = double(candidates().size());
    state.counters["matches"] = double(matches);
}

// The launcher's use: one query prepared per keystroke, every candidate scored.
void BM_ScorePreparedQuery(benchmark::State& state)
{
    const FuzzyMatcher::Query prepared(query());
    qsizetype matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const QString& candidate : candidates())
            matches += prepared.score(candidate).has_value();
        benchmark::DoNotOptimize(matches);
    }
    reportCounters(state, matches);
}
BENCHMARK(BM_ScorePreparedQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same work starting from UTF-8 lines, as a tool reading them from a pipe has to.
void BM_ScoreFromUtf8Lines(benchmark::State& state)
{
    const FuzzyMatcher::Query prepared(query());
    qsizetype matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const QByteArray& line : lines())
            matches += prepared.score(QString::fromUtf8(line)).has_value();
        benchmark::DoNotOptimize(matches);
    }
    reportCounters(state, matches);
}
BENCHMARK(BM_ScoreFromUtf8Lines)->Unit(benchmark::kMillisecond)->MinTime(2);

// The two-text form, which prepares the query again for every candidate.
void BM_ScoreTwoTexts(benchmark::State& state)
{
    const QString q = query();
    qsizetype matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const QString& candidate : candidates())
            matches += FuzzyMatcher::score(q, candidate).has_value();
        benchmark::DoNotOptimize(matches);
    }
    reportCounters(state, matches);
}
BENCHMARK(BM_ScoreTwoTexts)->Unit(benchmark::kMillisecond)->MinTime(2);

QString listPath() { return qEnvironmentVariable("VANTREL_BENCH_LIST"); }

// Reads the list file, scores each line and hands back the matches with their line.
std::vector<std::pair<FuzzyMatcher::Score, QByteArrayView>> readAndScore(const FuzzyMatcher::Query& prepared, QByteArray& content)
{
    QFile file(listPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    content = file.readAll();
    std::vector<std::pair<FuzzyMatcher::Score, QByteArrayView>> matches;
    const QByteArrayView all(content);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        const QByteArrayView line = all.sliced(start, end - start);
        if (!line.isEmpty()) {
            if (const auto score = prepared.score(QString::fromUtf8(line)))
                matches.emplace_back(*score, line);
        }
        start = end + 1;
    }
    return matches;
}

void reportFileCounters(benchmark::State& state, std::size_t matches)
{
    state.SetItemsProcessed(state.iterations() * qint64(lines().size()));
    state.counters["candidates"] = double(lines().size());
    state.counters["matches"] = double(matches);
}

// fzf's work for a query that matches nothing: read the lines and score each one.
void BM_ReadAndScoreFile(benchmark::State& state)
{
    if (listPath().isEmpty()) {
        state.SkipWithError("VANTREL_BENCH_LIST names no list file");
        return;
    }
    const FuzzyMatcher::Query prepared(query());
    std::size_t matches = 0;
    for (auto _ : state) {
        QByteArray content;
        matches = readAndScore(prepared, content).size();
        benchmark::DoNotOptimize(matches);
    }
    reportFileCounters(state, matches);
}
BENCHMARK(BM_ReadAndScoreFile)->Unit(benchmark::kMillisecond)->MinTime(2);

// fzf's whole work: read, score, sort the matches best first and write them out.
void BM_ReadScoreSortWrite(benchmark::State& state)
{
    if (listPath().isEmpty()) {
        state.SkipWithError("VANTREL_BENCH_LIST names no list file");
        return;
    }
    const FuzzyMatcher::Query prepared(query());
    const QByteArray outPath = qEnvironmentVariable("VANTREL_BENCH_OUT", u"/dev/null"_qs).toLocal8Bit();
    std::size_t matches = 0;
    for (auto _ : state) {
        QByteArray content;
        auto found = readAndScore(prepared, content);
        // Best first; equal scores keep the shorter line first, then the list's order, as fzf does.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second.size() < b.second.size();
        });
        std::FILE* out = std::fopen(outPath.constData(), "w");
        if (!out) {
            state.SkipWithError("cannot write VANTREL_BENCH_OUT");
            return;
        }
        for (const auto& [score, line] : found) {
            std::fwrite(line.data(), 1, size_t(line.size()), out);
            std::fputc('\n', out);
        }
        std::fclose(out);
        matches = found.size();
    }
    reportFileCounters(state, matches);
}
BENCHMARK(BM_ReadScoreSortWrite)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Load before timing starts.
    if (candidates().isEmpty()) {
        std::fprintf(stderr, "no candidates\n");
        return 1;
    }
    std::fprintf(stderr, "%lld candidates, query \"%s\"\n", static_cast<long long>(candidates().size()),
                 qPrintable(query()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
