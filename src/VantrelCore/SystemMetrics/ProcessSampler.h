#pragma once

#include "VantrelCore/SystemMetrics/MetricsEnvironment.h"
#include "VantrelCore/SystemMetrics/ProcessSample.h"
#include "VantrelCore/SystemMetrics/SamplingStream.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

// Reads every process it may see under /proc with its CPU share since the previous sample,
// memory and names. Calls are serialised, so one sampler may be used from any thread.
class ProcessSampler {
public:
    explicit ProcessSampler(MetricsEnvironment environment = {});

    // In ascending process id order, the order of the kernel's list; the caller sorts. Empty
    // when the list cannot be read, and then the previous readings stay for the next sample.
    QList<ProcessSample> sample();

    // Samples at once and then every `interval` on a thread of its own, handing each list to
    // `onSample` on `receiver`'s thread. The stream must be destroyed before the sampler and
    // before `receiver`.
    std::unique_ptr<SamplingStream> stream(std::chrono::milliseconds interval, QObject* receiver,
                                           std::function<void(const QList<ProcessSample>&)> onSample);

private:
    struct Previous {
        std::uint64_t nanoseconds = 0;
        MetricsEnvironment::Clock::time_point sampledAt;
        std::uint64_t startTime = 0;
    };

    std::vector<std::int32_t> listProcesses() const;

    const MetricsEnvironment m_environment;
    std::mutex m_mutex;
    std::unordered_map<std::int32_t, Previous> m_previousCPU;
};
