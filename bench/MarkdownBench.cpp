// Rendering 100 KB of an answer's prose to rich text, for text written to be slow (unmatched
// markers, brackets, backticks, links and autolinks that never close) and for ordinary prose, and
// splitting 100 KB into blocks. Then a 4,000-chunk answer (about 100 KB of paragraphs and code)
// streamed into the chat view's model chunk by chunk, beside rendering every block again at each
// chunk. Each runs ten times; the summary prints the worst run of each.
// Target: every 100 KB input under 20 ms; the streamed answer's rendering far below the time a
// server takes to send 4,000 chunks.
#include "VantrelLauncher/Views/MarkdownBlockModel.h"
#include "VantrelLauncher/Views/MarkdownText.h"

#include "StreamedAnswer.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr qsizetype inputSize = 100 * 1024;
constexpr int runs = 10;

QString filled(const QString& piece)
{
    return piece.repeated(inputSize / piece.size() + 1).left(inputSize);
}

void render(benchmark::State& state, const QString& piece)
{
    const QString text = filled(piece);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownText::inlineHtml(text, QStringLiteral("#6f86ff")));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void split(benchmark::State& state, const QString& piece)
{
    const QString text = filled(piece);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownText::blocks(text));
}

void BM_StreamIntoModel(benchmark::State& state)
{
    const QStringList chunks = streamedAnswerChunks(inputSize, 4000);
    for (auto _ : state) {
        MarkdownBlockModel model;
        model.setLinkColor(QColor(QStringLiteral("#6f86ff")));
        QString text;
        for (const QString& chunk : chunks) {
            text += chunk;
            model.setText(text);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// What re-rendering the whole answer at every chunk costs, for comparison.
void BM_StreamRenderingEverything(benchmark::State& state)
{
    const QStringList chunks = streamedAnswerChunks(inputSize, 4000);
    for (auto _ : state) {
        QString text;
        for (const QString& chunk : chunks) {
            text += chunk;
            for (const MarkdownText::Block& block : MarkdownText::blocks(text)) {
                if (!block.isCode)
                    benchmark::DoNotOptimize(MarkdownText::inlineHtml(block.text));
            }
        }
    }
}

void repeated(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)
        ->Repetitions(runs)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("max", [](const std::vector<double>& values) {
            return *std::max_element(values.begin(), values.end());
        });
}

class WorstReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reported) override
    {
        for (const Run& run : reported) {
            if (run.aggregate_name == "max" || run.repetitions <= 1)
                worst[run.run_name.function_name]
                    = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(reported);
    }
    std::map<std::string, double> worst;
};

} // namespace

BENCHMARK_CAPTURE(render, UnmatchedStrong, QStringLiteral("**"))->Apply(repeated);
BENCHMARK_CAPTURE(render, UnmatchedEmphasis, QStringLiteral("*a"))->Apply(repeated);
BENCHMARK_CAPTURE(render, UnmatchedUnderscores, QStringLiteral("_a "))->Apply(repeated);
BENCHMARK_CAPTURE(render, UnmatchedStrikeThrough, QStringLiteral("~~a"))->Apply(repeated);
BENCHMARK_CAPTURE(render, UnclosedBrackets, QStringLiteral("["))->Apply(repeated);
BENCHMARK_CAPTURE(render, UnclosedLinks, QStringLiteral("[x]("))->Apply(repeated);
BENCHMARK_CAPTURE(render, UnclosedAutolinks, QStringLiteral("<a"))->Apply(repeated);
BENCHMARK_CAPTURE(render, BacktickRuns, QStringLiteral("` ``"))->Apply(repeated);
BENCHMARK_CAPTURE(render, NestedEmphasis, QStringLiteral("*a **b ~~c "))->Apply(repeated);
BENCHMARK_CAPTURE(render, Prose,
                  QStringLiteral("The *quick* brown fox uses `code` and **strong** words, see [the docs](https://example.com/a) "
                                 "or <https://example.org>.\n"))
    ->Apply(repeated);
BENCHMARK_CAPTURE(split, ProseAndFences, QStringLiteral("Some prose line\n```cpp\nint x = 1;\n```\n"))->Apply(repeated);

BENCHMARK(BM_StreamIntoModel)->Apply(repeated);
BENCHMARK(BM_StreamRenderingEverything)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WorstReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n100 KB inputs, worst of %d runs (target: under 20 ms); a 4,000-chunk answer streamed\n", runs);
    for (const auto& [name, seconds] : reporter.worst)
        std::printf("%-34s %9.3f ms\n", name.c_str(), seconds * 1e3);
    benchmark::Shutdown();
    return 0;
}
