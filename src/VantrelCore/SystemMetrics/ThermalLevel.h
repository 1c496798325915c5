#pragma once

#include <QString>

#include <optional>

// The machine's thermal state, stored and encoded as the case name.
enum class ThermalLevel {
    nominal,
    fair,
    serious,
    critical,
    unknown,
};

QString thermalLevelName(ThermalLevel level);
std::optional<ThermalLevel> thermalLevelFromName(const QString& name);
// The numeric thermal state 0 (nominal) to 3 (critical); anything else is unknown.
ThermalLevel thermalLevelFromState(int state);
