#pragma once

#include <QList>
#include <QString>

#include <optional>

// The sound server's output and input devices, which of them are the defaults, and the default
// devices' volume and mute. Every call blocks (bounded by the implementation's time-out): call it
// off the GUI thread.
class AudioDevices {
public:
    struct Device {
        // The server's index of the device; outputs and inputs are numbered apart.
        quint32 id = 0;
        // What the user sees ("Built-in Audio Analog Stereo").
        QString name;
        bool isInput = false;
        // The server's own name of the device, by which the default is set and compared.
        QString key;

        bool operator==(const Device&) const = default;
    };

    struct State {
        // Outputs first, then inputs; monitors of outputs are not inputs.
        QList<Device> devices;
        QString defaultOutput;
        QString defaultInput;
        bool outputMuted = false;
    };

    virtual ~AudioDevices() = default;

    // None when no sound server answers.
    virtual std::optional<State> read() = 0;
    virtual bool setDefault(const Device& device) = 0;
    // 0...100 on every channel of the default output.
    virtual bool setOutputVolume(int percent) = 0;
    virtual bool setOutputMuted(bool muted) = 0;
    // The default input's loudest channel in percent, 0 while it is muted; none without an input.
    virtual std::optional<int> inputVolume() = 0;
    // Also unmutes the input for a level above 0.
    virtual bool setInputVolume(int percent) = 0;
};
