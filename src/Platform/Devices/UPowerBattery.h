#pragma once

#include "Platform/Devices/Battery.h"

#include <QDBusConnection>
#include <QString>

// The battery line from UPower's combined display device on the system bus; where UPower does
// not answer, from the kernel's power-supply class.
class UPowerBattery final : public Battery {
public:
    explicit UPowerBattery(QDBusConnection bus = QDBusConnection::systemBus(),
        QString powerSupplyRoot = QStringLiteral("/sys/class/power_supply"));

    std::optional<QString> line() override;

    // The kernel's view alone, from a power-supply folder (fixtures in tests).
    static std::optional<QString> fromPowerSupply(const QString& root);

private:
    QDBusConnection m_bus;
    QString m_powerSupplyRoot;
};
