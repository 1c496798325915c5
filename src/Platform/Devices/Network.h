#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Wi-Fi: the radio and the saved networks. Every call blocks (bounded by the implementation's
// time-out): call it off the GUI thread.
class Network {
public:
    struct WifiState {
        // A network service answers, so the radio can be switched.
        bool available = false;
        // The radio; none when there is no Wi-Fi device.
        std::optional<bool> wifiOn;
        // Names of the saved Wi-Fi networks, in the service's order, each once.
        QStringList knownNetworks;
    };

    virtual ~Network() = default;

    virtual WifiState readWifi() = 0;
    virtual bool setWifiOn(bool on) = 0;
    // Turns the radio on first when it is off, waits until it is, then activates the saved
    // network of that name on the Wi-Fi device.
    virtual bool join(const QString& name) = 0;
};
