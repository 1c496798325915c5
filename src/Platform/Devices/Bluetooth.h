#pragma once

#include <QList>
#include <QString>

#include <optional>

// The Bluetooth controller and the paired devices. "Access" means a Bluetooth service answers and
// has a controller. Every call blocks (bounded by the implementation's time-out): call it off the
// GUI thread.
class Bluetooth {
public:
    struct Device {
        QString name;
        QString address; // "AA:BB:CC:DD:EE:FF"
        bool isConnected = false;

        bool operator==(const Device&) const = default;
    };

    struct State {
        bool hasAccess = false;
        // Controller power; none without access.
        std::optional<bool> powered;
        QList<Device> pairedDevices;
    };

    virtual ~Bluetooth() = default;

    virtual State read() = 0;
    virtual bool setPower(bool on) = 0;
    // Connects the paired device when it is not connected now, else disconnects it; false when
    // the device is unknown or the service refused.
    virtual bool toggleConnection(const QString& address) = 0;
};
