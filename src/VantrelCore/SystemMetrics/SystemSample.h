#pragma once

#include "VantrelCore/SystemMetrics/ThermalLevel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

// One reading of the machine as a whole.
struct SystemSample {
    QDateTime timestamp;              // when the sample began, UTC
    double cpuUsedFraction = 0;       // busy share of CPU ticks since the previous sample, 0...1
    std::int64_t memoryUsedBytes = 0; // never above memoryTotalBytes
    std::int64_t memoryTotalBytes = 0;
    std::int64_t swapUsedBytes = 0;
    QString memoryPressure;           // "Normal", "Elevated", "High" or "Unknown"
    std::optional<double> batteryPercent; // a ratio, 1.0 = full
    std::optional<bool> isCharging;       // on external power
    ThermalLevel thermalLevel = ThermalLevel::unknown;
    std::int64_t networkDownBytesPerSecond = 0;
    std::int64_t networkUpBytesPerSecond = 0;

    // Keys are the field names; the optional battery fields are left out when absent; the
    // timestamp is seconds since 2001-01-01 UTC, like every other date the program stores.
    QJsonObject toJson() const;
    // Refuses a missing or mistyped required field and an unknown thermal level.
    static std::optional<SystemSample> fromJson(const QJsonValue& json);

    friend bool operator==(const SystemSample&, const SystemSample&) = default;
};

size_t qHash(const SystemSample& sample, size_t seed = 0) noexcept;
