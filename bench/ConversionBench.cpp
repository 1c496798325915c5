// Parse and convert of typical conversion queries, each expected well under 5 µs.
#include "LauncherCore/Conversion/ConversionQuery.h"
#include "LauncherCore/Conversion/CurrencyConverter.h"
#include "LauncherCore/Conversion/UnitConverter.h"

#include <benchmark/benchmark.h>

namespace {

void unitConversion(benchmark::State& state, const QString& text)
{
    for (auto _ : state) {
        const std::optional<ConversionQuery> query = ConversionQuery::parse(text);
        benchmark::DoNotOptimize(query ? UnitConverter::convert(*query) : std::nullopt);
    }
}

BENCHMARK_CAPTURE(unitConversion, length, u"5 km to mi"_qs);
BENCHMARK_CAPTURE(unitConversion, temperature, u"72 °F in celsius"_qs);
BENCHMARK_CAPTURE(unitConversion, two_word_unit, u"10 in to fl oz"_qs);
BENCHMARK_CAPTURE(unitConversion, not_a_conversion, u"visual studio code"_qs);

// What the launcher does before a currency lookup: parse, no unit, both words name currencies.
void BM_CurrencyRecognition(benchmark::State& state)
{
    const QString text = u"1,000 usd in euros"_qs;
    for (auto _ : state) {
        const std::optional<ConversionQuery> query = ConversionQuery::parse(text);
        benchmark::DoNotOptimize(UnitConverter::convert(*query));
        benchmark::DoNotOptimize(CurrencyConverter::code(query->from));
        benchmark::DoNotOptimize(CurrencyConverter::code(query->to));
    }
}
BENCHMARK(BM_CurrencyRecognition);

} // namespace

BENCHMARK_MAIN();
