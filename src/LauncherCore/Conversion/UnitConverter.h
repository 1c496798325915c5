#pragma once

#include "LauncherCore/Conversion/ConversionQuery.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

// Converts between units of one kind (length, mass, volume, data, time, speed, temperature) from
// a fixed table of 39 units and their aliases.
class UnitConverter {
public:
    struct UnitInfo {
        QString dimension; // "length", "mass", "volume", "data", "time", "speed" or "temperature"
        double factor = 1; // base units per unit; temperatures use their formulas instead
        QString label;     // display symbol
    };

    struct Result {
        double value = 0;
        QString label;

        friend bool operator==(const Result&, const Result&) = default;
    };

    // Every alias, lower case, to its unit; built once.
    static const QHash<QString, UnitInfo>& units();

    // The unit of the lower-cased word, or nothing.
    static const UnitInfo* unit(QStringView name);

    // Nothing when a unit is unknown, the two differ in kind, or the value is not finite.
    static std::optional<Result> convert(const ConversionQuery& query);
};
