/*
 * Moves audio from the capturing thread to a detached decoding thread through a locked queue, and
 * delivers the text through one future. The phase, guarded by the same lock as the queue, decides
 * whether audio is accepted and when the decoding loop ends. The session must be held by a
 * shared_ptr before begin, because the thread takes a share of it.
 */
#include "VantrelLauncher/Dictation/RecognitionSession.h"

#include <thread>

RecognitionSession::RecognitionSession(std::unique_ptr<SpeechDecoder> decoder)
    : m_decoder(std::move(decoder))
    , m_future(m_text.future())
{
    m_text.start();
}

RecognitionSession::~RecognitionSession()
{
    // Ends the future with the empty text if nothing has completed it yet, so a waiter on an
    // abandoned session is not left hanging.
    complete(QString());
}

void RecognitionSession::complete(const QString& text)
{
    // Several paths may complete the session, from different threads; the first one sets the
    // result and the rest do nothing.
    std::call_once(m_completed, [&] {
        m_text.addResult(text);
        m_text.finish();
    });
}

bool RecognitionSession::begin()
{
    if (!m_decoder->begin())
        return false;
    {
        // finish or cancel may have come before this point; then no thread is started.
        const std::lock_guard guard(m_lock);
        if (m_phase != Phase::prepared)
            return false;
        m_phase = Phase::running;
    }
    // The thread keeps the session alive until the last queued audio is decoded.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
    return true;
}

void RecognitionSession::append(std::span<const std::int16_t> samples)
{
    {
        const std::lock_guard guard(m_lock);
        if (m_phase != Phase::running)
            return;
        m_queue.emplace_back(samples.begin(), samples.end());
    }
    m_wake.notify_one();
}

QFuture<QString> RecognitionSession::finish()
{
    bool decoding = false;
    {
        const std::lock_guard guard(m_lock);
        // Read before the phase changes: if the session was never running, no thread will deliver
        // a text, so this call completes the future itself.
        decoding = m_phase == Phase::running;
        if (m_phase == Phase::running || m_phase == Phase::prepared)
            m_phase = Phase::finishing;
    }
    m_wake.notify_one();
    if (!decoding)
        complete(QString());
    return m_future;
}

void RecognitionSession::cancel()
{
    {
        const std::lock_guard guard(m_lock);
        // The future is not completed here. A running thread does that after it sees this phase; a
        // block already being decoded is completed first.
        m_phase = Phase::cancelled;
        m_queue.clear();
    }
    m_wake.notify_one();
}

void RecognitionSession::run()
{
    for (;;) {
        std::vector<std::int16_t> samples;
        {
            std::unique_lock guard(m_lock);
            // The condition is checked before sleeping, so a block queued or a phase changed
            // before the wait is not missed.
            m_wake.wait(guard, [this] { return !m_queue.empty() || m_phase != Phase::running; });
            if (m_phase == Phase::cancelled)
                break;
            // Empty while not running means finishing with all audio decoded. With three blocks
            // queued when finish is called, three passes feed them and the fourth ends here.
            if (m_queue.empty()) {
                guard.unlock();
                complete(m_decoder->finish());
                return;
            }
            // Moved out so that feeding happens without the lock and append can go on queuing
            // meanwhile.
            samples = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_decoder->feed(samples);
    }
    complete(QString());
}
