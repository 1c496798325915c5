#pragma once

#include "VantrelCore/SystemMetrics/MetricsEnvironment.h"
#include "VantrelCore/SystemMetrics/SamplingStream.h"
#include "VantrelCore/SystemMetrics/SystemSample.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Reads CPU load, memory, swap, battery, thermal state and network throughput from the kernel.
// Turning cumulative counters into rates needs the previous reading, which the sampler keeps;
// calls are serialised, so one sampler may be used from any thread.
class SystemMetricsSampler {
public:
    struct CpuTicks {
        std::uint64_t used = 0;
        std::uint64_t total = 0;
    };
    struct NetworkTotals {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };
    struct Memory {
        std::int64_t used = 0;
        std::int64_t total = 0;
        std::int64_t swap = 0;
        QString pressure;
    };
    struct Battery {
        std::optional<double> percent;
        std::optional<bool> charging;
    };

    explicit SystemMetricsSampler(MetricsEnvironment environment = {});

    SystemSample sample();

    // Samples at once and then every `interval` on a thread of its own, handing each sample to
    // `onSample` on `receiver`'s thread. The stream shares this sampler's previous readings; it
    // must be destroyed before the sampler and before `receiver`.
    std::unique_ptr<SamplingStream> stream(std::chrono::milliseconds interval, QObject* receiver,
                                           std::function<void(const SystemSample&)> onSample);

    // The word for used ÷ total: "Normal" below 0.72, "Elevated" below 0.88, else "High".
    static QString pressureFor(std::int64_t used, std::int64_t total);

private:
    std::optional<CpuTicks> readCPU() const;
    std::optional<NetworkTotals> readNetwork() const;
    bool isLoopback(const std::string& interface) const;
    Memory readMemory() const;
    Battery readBattery() const;
    ThermalLevel readThermal() const;

    const MetricsEnvironment m_environment;
    std::mutex m_mutex;
    std::optional<CpuTicks> m_previousCPU;
    struct PreviousNetwork {
        NetworkTotals totals;
        MetricsEnvironment::Clock::time_point date;
    };
    std::optional<PreviousNetwork> m_previousNetwork;
};
