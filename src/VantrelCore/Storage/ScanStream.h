#pragma once

#include "VantrelCore/Storage/ScanEvent.h"
#include "VantrelCore/VantrelError.h"

#include <chrono>
#include <memory>
#include <optional>

// The reading end of a running scan. Events queue without bound, so the walk never waits for
// the reader; the stream ends normally (after `completed`, or early on cancellation) or with
// an error. Letting the stream go cancels the scan.
class ScanStream {
public:
    struct State;

    explicit ScanStream(std::shared_ptr<State> state);
    ~ScanStream();
    ScanStream(ScanStream&&) noexcept;
    ScanStream& operator=(ScanStream&&) noexcept;

    // The next event, waiting for it; none once the stream has ended (see error()).
    std::optional<ScanEvent> next();
    // As next(), but gives up after `timeout`, leaving the stream open; `timedOut` tells which.
    std::optional<ScanEvent> next(std::chrono::milliseconds timeout, bool* timedOut);
    // How the stream ended: an error, or none for a normal end.
    std::optional<VantrelError> error() const;
    bool isFinished() const;

    void cancel();

private:
    std::shared_ptr<State> m_state;
};
