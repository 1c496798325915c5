#pragma once

#include <QString>

#include <optional>

// The battery line ("85% · discharging · 4:10 remaining"); none on a computer without one.
// Blocks (bounded by the implementation's time-out): call it off the GUI thread.
class Battery {
public:
    enum class Charge { unknown, charging, discharging, charged, notCharging };

    virtual ~Battery() = default;
    virtual std::optional<QString> line() = 0;

    // The line from its figures: the rounded percentage, the state, and the time left when known
    // (to empty while discharging, to full while charging).
    static QString line(double percent, Charge charge, std::optional<qint64> secondsRemaining);
};
