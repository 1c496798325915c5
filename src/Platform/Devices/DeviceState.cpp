/*
 * Gathers one snapshot by starting five reads on threads of their own, doing the two remaining
 * ones on the calling thread, and then merging the results. A missing service yields its default
 * inside its own read, so the merge treats it like one that had nothing to report.
 */
#include "Platform/Devices/DeviceState.h"

#include <future>

namespace {

// The services answer independently, so they are asked side by side: the snapshot takes as long
// as the slowest of them, not their sum.
template <typename Read>
auto ask(Read read)
{
    // The explicit policy matters: the default one may defer the work until `get`, which would run
    // the reads one after another.
    return std::async(std::launch::async, std::move(read));
}

} // namespace

DeviceState DeviceState::read(const DeviceServices& services)
{
    // The lambdas borrow `services` by reference. A future from std::async waits in its
    // destructor, so the reads end before this function does, even when an exception leaves it.
    auto audio = ask([&]() -> std::optional<AudioDevices::State> {
        return services.audio ? services.audio->read() : std::nullopt;
    });
    auto bluetooth = ask([&]() -> Bluetooth::State { return services.bluetooth ? services.bluetooth->read() : Bluetooth::State {}; });
    auto wifi = ask([&]() -> Network::WifiState { return services.network ? services.network->readWifi() : Network::WifiState {}; });
    auto battery = ask([&]() -> std::optional<QString> { return services.battery ? services.battery->line() : std::nullopt; });
    auto shell = ask([&]() -> DesktopShell::State { return services.desktopShell ? services.desktopShell() : DesktopShell::State {}; });
    // These two run in sequence here, after the launches, so they overlap with the five reads but
    // add up with each other.
    const std::optional<bool> dark = services.darkMode ? services.darkMode() : std::nullopt;
    const std::optional<QString> address = services.localIP ? services.localIP() : std::nullopt;

    DeviceState state;
    if (const std::optional<AudioDevices::State> sound = audio.get()) {
        state.hasSound = true;
        state.audioDevices = sound->devices;
        state.defaultOutput = sound->defaultOutput;
        state.defaultInput = sound->defaultInput;
        state.outputMuted = sound->outputMuted;
    }
    const Bluetooth::State controller = bluetooth.get();
    state.bluetoothAccess = controller.hasAccess;
    if (controller.hasAccess) {
        state.bluetoothOn = controller.powered;
        state.bluetoothDevices = controller.pairedDevices;
    }
    const Network::WifiState radio = wifi.get();
    state.wifiAvailable = radio.available;
    state.wifiOn = radio.wifiOn;
    state.knownNetworks = radio.knownNetworks;
    state.battery = battery.get();
    // An unknown colour scheme is stored as false, the same as a light one.
    state.darkMode = dark.value_or(false);
    state.localIP = address;
    state.shell = shell.get();
    return state;
}
