#pragma once

#include "Platform/Devices/AudioDevices.h"
#include "Platform/Devices/Battery.h"
#include "Platform/Devices/Bluetooth.h"
#include "Platform/Devices/Network.h"
#include "Platform/System/DesktopShell.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Where a device snapshot is read from. A missing service is simply not asked.
struct DeviceServices {
    std::shared_ptr<AudioDevices> audio;
    std::shared_ptr<Bluetooth> bluetooth;
    std::shared_ptr<Network> network;
    std::shared_ptr<Battery> battery;
    // The desktop's dark colour scheme; none when unknown.
    std::function<std::optional<bool>()> darkMode;
    // The local IPv4 address; none when not connected.
    std::function<std::optional<QString>()> localIP;
    // The running file manager and panel, and whether the desktop's icons can be hidden.
    std::function<DesktopShell::State()> desktopShell;
};

// One snapshot of the devices the launcher's rows show. Each read yields a fresh value; a
// service that is missing or does not answer leaves its defaults.
struct DeviceState {
    std::optional<bool> wifiOn;
    std::optional<bool> bluetoothOn;
    bool darkMode = false;
    bool outputMuted = false;
    QStringList knownNetworks;
    QList<Bluetooth::Device> bluetoothDevices;
    std::optional<QString> battery;

    // Read on the same pass so that building the rows never waits for a service.
    bool hasSound = false;
    QList<AudioDevices::Device> audioDevices;
    QString defaultOutput;
    QString defaultInput;
    bool bluetoothAccess = false;
    bool wifiAvailable = false;
    std::optional<QString> localIP;
    DesktopShell::State shell;

    // Blocks while the services answer (each bounded by its time-out): never on the GUI thread.
    static DeviceState read(const DeviceServices& services);

    bool operator==(const DeviceState&) const = default;

    bool isDefault(const AudioDevices::Device& device) const
    {
        return device.key == (device.isInput ? defaultInput : defaultOutput);
    }
};
