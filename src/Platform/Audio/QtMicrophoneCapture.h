#pragma once

#include "Platform/Audio/MicrophoneCapture.h"

#include <QByteArray>
#include <QThread>

#include <memory>

class QAudioSource;
class QIODevice;

// Captures through QAudioSource on a thread of its own, so the buffers are cut and handed on
// without ever waiting for the GUI thread.
class QtMicrophoneCapture final : public MicrophoneCapture {
public:
    QtMicrophoneCapture();
    ~QtMicrophoneCapture() override;

    bool hasInputDevice() const override;
    bool start(BufferHandler handler) override;
    void stop() override;

private:
    // On the capture thread.
    bool open(BufferHandler handler);
    void close();
    void drain(bool final);

    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_device = nullptr;
    QByteArray m_pending;
    BufferHandler m_handler;
};
