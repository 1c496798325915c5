#pragma once

#include "Platform/Devices/Network.h"

#include <QDBusConnection>

#include <chrono>

// Wi-Fi through NetworkManager on the system bus: the radio switch, the saved Wi-Fi connections
// and activating one of them on the Wi-Fi device. A network name only ever travels as a D-Bus
// value, never on a command line.
class NetworkManagerNetwork final : public Network {
public:
    // How long joining waits for a radio that was just switched on.
    static constexpr std::chrono::milliseconds radioWait { 5000 };

    explicit NetworkManagerNetwork(QDBusConnection bus = QDBusConnection::systemBus());

    WifiState readWifi() override;
    bool setWifiOn(bool on) override;
    bool join(const QString& name) override;

private:
    QDBusConnection m_bus;
};
