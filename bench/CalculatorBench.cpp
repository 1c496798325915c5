// Parse and evaluate of typical calculator queries, each expected well under 5 µs.
#include "LauncherCore/Calculator/Calculator.h"

#include <benchmark/benchmark.h>

namespace {

void evaluate(benchmark::State& state, const QString& query)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Calculator::evaluate(query));
}

BENCHMARK_CAPTURE(evaluate, arithmetic, u"2+3*4"_qs);
BENCHMARK_CAPTURE(evaluate, functions_and_powers, u"sqrt(16) * (2.5 + 1,000) ^ 2 / 3 - round(pi)"_qs);
BENCHMARK_CAPTURE(evaluate, percent_phrase, u"15% of 80"_qs);
BENCHMARK_CAPTURE(evaluate, not_a_calculation, u"visual studio code"_qs);
BENCHMARK_CAPTURE(evaluate, long_at_length_limit, u"12.5*3+"_qs.repeated(27) + u"1.25/5"_qs);
// The worst case: nesting as deep as 200 characters allow.
BENCHMARK_CAPTURE(evaluate, deepest_nesting, QString(98, u'(') + u"1+1"_qs + QString(98, u')'));
BENCHMARK_CAPTURE(evaluate, over_length_limit, QString(1000, u'1'));

void BM_Format(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Calculator::format(1234567.891));
}
BENCHMARK(BM_Format);

} // namespace

BENCHMARK_MAIN();
