#pragma once

#include "Platform/Speech/SpeechRecognizer.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// One recording's recognition: captured audio is queued by the capture thread and decoded on a
// thread of the session's own, so capture never waits for the decoder. Used for one recording.
class RecognitionSession : public std::enable_shared_from_this<RecognitionSession> {
public:
    explicit RecognitionSession(std::unique_ptr<SpeechDecoder> decoder);
    ~RecognitionSession();

    // Opens the utterance and starts decoding; false when the decoder cannot open it.
    bool begin();
    // Any thread; dropped before begin and after finish or cancel.
    void append(std::span<const std::int16_t> samples);
    // Ends the audio; the text arrives once everything queued has been decoded.
    QFuture<QString> finish();
    // Ends the audio and drops what is queued; the result is the empty text.
    void cancel();

private:
    enum class Phase { prepared, running, finishing, cancelled };

    void run();
    void complete(const QString& text);

    std::unique_ptr<SpeechDecoder> m_decoder;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::vector<std::int16_t>> m_queue;
    Phase m_phase = Phase::prepared;
    QPromise<QString> m_text;
    std::once_flag m_completed;
    QFuture<QString> m_future;
};
