#pragma once

#include "Platform/Devices/Bluetooth.h"

#include <QDBusConnection>

#include <chrono>

// Bluetooth through BlueZ on the system bus: the first adapter's power and the paired devices.
class BlueZBluetooth final : public Bluetooth {
public:
    // Connecting to a headset pages it and negotiates its profiles, which takes seconds.
    static constexpr std::chrono::milliseconds connectTimeout { 25000 };

    explicit BlueZBluetooth(QDBusConnection bus = QDBusConnection::systemBus());

    State read() override;
    bool setPower(bool on) override;
    bool toggleConnection(const QString& address) override;

private:
    QDBusConnection m_bus;
};
