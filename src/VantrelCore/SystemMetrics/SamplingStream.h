#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs one sampling pass at once and then one per interval on a thread of its own, until it is
// cancelled or destroyed. Destruction waits for a pass in progress, so whatever the pass uses
// must outlive the stream; a cancelled pause ends at once.
class SamplingStream {
public:
    SamplingStream(std::chrono::milliseconds interval, std::function<void()> pass);
    ~SamplingStream();
    SamplingStream(const SamplingStream&) = delete;
    SamplingStream& operator=(const SamplingStream&) = delete;

    void cancel();

private:
    void run(std::stop_token stop);

    std::chrono::milliseconds m_interval;
    std::function<void()> m_pass;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread;
};
