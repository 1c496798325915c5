#include "VantrelCore/SystemMetrics/SamplingStream.h"

SamplingStream::SamplingStream(std::chrono::milliseconds interval, std::function<void()> pass)
    : m_interval(interval)
    , m_pass(std::move(pass))
    , m_thread([this](std::stop_token stop) { run(stop); })
{
}

SamplingStream::~SamplingStream()
{
    cancel();
}

void SamplingStream::cancel()
{
    m_thread.request_stop();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void SamplingStream::run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        m_pass();
        // Steady clock, so a change of the wall clock neither stretches nor skips a pause.
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, stop, m_interval, [] { return false; });
    }
}
