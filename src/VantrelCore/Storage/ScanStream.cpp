/*
 * Hands a scan's queued events to the reader and tells the scan to stop when the reader goes away.
 * Reading waits under the state's mutex until an event or the end arrives; cancelling just sets an
 * atomic flag, so it neither blocks nor wakes a waiting reader.
 */
#include "VantrelCore/Storage/ScanStream.h"

#include "VantrelCore/Storage/ScanStreamState.h"

ScanStream::ScanStream(std::shared_ptr<State> state) : m_state(std::move(state)) { }

ScanStream::~ScanStream()
{
    cancel();
}

// Leaves the source without a state, which is why the other methods test for one.
ScanStream::ScanStream(ScanStream&&) noexcept = default;

ScanStream& ScanStream::operator=(ScanStream&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

std::optional<ScanEvent> ScanStream::next()
{
    return next(std::chrono::milliseconds::max(), nullptr);
}

std::optional<ScanEvent> ScanStream::next(std::chrono::milliseconds timeout, bool* timedOut)
{
    if (timedOut)
        *timedOut = false;
    if (!m_state)
        return std::nullopt;
    QMutexLocker locker(&m_state->mutex);
    // One deadline covers the whole loop, so a wakeup without an event does not restart the
    // timeout.
    const QDeadlineTimer deadline = timeout == std::chrono::milliseconds::max() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                                                 : QDeadlineTimer(timeout);
    while (m_state->events.empty() && !m_state->finished) {
        if (!m_state->changed.wait(&m_state->mutex, deadline)) {
            if (timedOut)
                *timedOut = true;
            return std::nullopt;
        }
    }
    // Reached with an empty queue only after the end; events queued before it are still delivered
    // first.
    if (m_state->events.empty())
        return std::nullopt;
    ScanEvent event = std::move(m_state->events.front());
    m_state->events.pop_front();
    return event;
}

std::optional<VantrelError> ScanStream::error() const
{
    if (!m_state)
        return std::nullopt;
    QMutexLocker locker(&m_state->mutex);
    return m_state->error;
}

bool ScanStream::isFinished() const
{
    if (!m_state)
        return true;
    QMutexLocker locker(&m_state->mutex);
    return m_state->finished && m_state->events.empty();
}

void ScanStream::cancel()
{
    if (m_state)
        m_state->cancelled.store(true, std::memory_order_relaxed);
}
