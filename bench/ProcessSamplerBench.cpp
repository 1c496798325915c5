// CPU time of one process sample on this machine, as the monitor takes it every two seconds
// (with the previous readings in place). process-sampler-vs-ps compares it with one run of ps.
#include "VantrelCore/SystemMetrics/ProcessSampler.h"

#include <benchmark/benchmark.h>

static void ProcessSamplerSample(benchmark::State& state)
{
    ProcessSampler sampler;
    qsizetype processes = sampler.sample().size();
    for (auto _ : state) {
        QList<ProcessSample> list = sampler.sample();
        processes = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["processes"] = static_cast<double>(processes);
    // CPU seconds per process read.
    state.counters["cpu_per_process"] = benchmark::Counter(static_cast<double>(processes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ProcessSamplerSample)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
