/*
 * Converts thermal levels to and from their stored names and platform state numbers, giving
 * nullopt for an unknown name and the unknown level for an unknown number.
 */
#include "VantrelCore/SystemMetrics/ThermalLevel.h"

#include <array>

namespace {

// Indexed by enum value, so the order must match ThermalLevel: "serious" sits at 2 both here and
// there.
constexpr std::array names { "nominal", "fair", "serious", "critical", "unknown" };

} // namespace

QString thermalLevelName(ThermalLevel level)
{
    return QString::fromLatin1(names.at(static_cast<std::size_t>(level)));
}

std::optional<ThermalLevel> thermalLevelFromName(const QString& name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<ThermalLevel>(i);
    }
    return std::nullopt;
}

ThermalLevel thermalLevelFromState(int state)
{
    switch (state) {
    case 0: return ThermalLevel::nominal;
    case 1: return ThermalLevel::fair;
    case 2: return ThermalLevel::serious;
    case 3: return ThermalLevel::critical;
    default: return ThermalLevel::unknown;
    }
}
