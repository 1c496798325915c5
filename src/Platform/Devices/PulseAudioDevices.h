#pragma once

#include "Platform/Devices/AudioDevices.h"

#include <QByteArray>

#include <chrono>

// The audio devices through the sound server's client library (PulseAudio, and PipeWire's pulse
// server). Each call opens its own short connection, so calls from several threads never share
// state; a server that is missing fails at once, one that hangs is given up after `timeout`.
class PulseAudioDevices final : public AudioDevices {
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 2000 };

    // `server` as PULSE_SERVER spells it ("unix:/run/user/1000/pulse/native"); empty for the
    // user's default server. A server is never started for us.
    explicit PulseAudioDevices(QByteArray server = {}, std::chrono::milliseconds timeout = defaultTimeout);

    std::optional<State> read() override;
    bool setDefault(const Device& device) override;
    bool setOutputVolume(int percent) override;
    bool setOutputMuted(bool muted) override;
    std::optional<int> inputVolume() override;
    bool setInputVolume(int percent) override;

private:
    QByteArray m_server;
    std::chrono::milliseconds m_timeout;
};
