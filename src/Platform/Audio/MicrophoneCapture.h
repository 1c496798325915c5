#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// The microphone: the sound server's default input, captured at 16 kHz mono signed 16-bit.
class MicrophoneCapture {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int bufferFrames = 1024;
    using BufferHandler = std::function<void(std::span<const std::int16_t>)>;

    virtual ~MicrophoneCapture() = default;

    // Defined by the backend the build chooses.
    static std::unique_ptr<MicrophoneCapture> create();

    // An input device exists; this stands in for the microphone permission.
    virtual bool hasInputDevice() const = 0;
    // Starts capturing. `handler` receives buffers of 1024 frames in order on the capture thread
    // (the last one, at stop, may be shorter). False when there is no device or it does not
    // start. Must not be called on the capture thread.
    virtual bool start(BufferHandler handler) = 0;
    // Stops capturing; once it returns no buffer reaches the handler. Does nothing when stopped.
    virtual void stop() = 0;
};
