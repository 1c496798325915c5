/*
 * Builds a lookup table from unit words to unit records and converts amounts through a base unit
 * for each dimension. A conversion looks up both words, checks that their dimensions match, then
 * multiplies by the source factor and divides by the target one. Temperatures go through kelvin
 * instead, because their scales differ by an offset as well as a ratio. The table is filled on
 * first use and not changed afterwards, so lookups can hand out pointers into it.
 */
#include "LauncherCore/Conversion/UnitConverter.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kelvinAtZeroCelsius = 273.15;

// Expands each row into one hash entry per alias, all sharing the row's dimension, factor and
// label. Aliases must be lower case, since lookups lower the word first, and unique across all
// dimensions, because a later insert replaces an earlier one under the same key.
QHash<QString, UnitConverter::UnitInfo> buildUnits()
{
    struct Row {
        const char16_t* dimension;
        const char16_t* label;
        // Rows of one dimension must share a base: metre, kilogram, litre, byte, second or metre
        // per second. The 1 in the temperature rows is not used in conversions.
        double factor;
        std::initializer_list<const char16_t*> aliases;
    };
    const std::initializer_list<Row> rows = {
        { u"length", u"mm", 0.001, { u"mm", u"millimeter", u"millimeters", u"millimetre", u"millimetres" } },
        { u"length", u"cm", 0.01, { u"cm", u"centimeter", u"centimeters", u"centimetre", u"centimetres" } },
        { u"length", u"m", 1, { u"m", u"meter", u"meters", u"metre", u"metres" } },
        { u"length", u"km", 1000, { u"km", u"kilometer", u"kilometers", u"kilometre", u"kilometres" } },
        { u"length", u"in", 0.0254, { u"in", u"inch", u"inches", u"\"" } },
        { u"length", u"ft", 0.3048, { u"ft", u"foot", u"feet", u"'" } },
        { u"length", u"yd", 0.9144, { u"yd", u"yard", u"yards" } },
        { u"length", u"mi", 1609.344, { u"mi", u"mile", u"miles" } },
        { u"mass", u"mg", 0.000001, { u"mg", u"milligram", u"milligrams" } },
        { u"mass", u"g", 0.001, { u"g", u"gram", u"grams" } },
        { u"mass", u"kg", 1, { u"kg", u"kilogram", u"kilograms", u"kilo", u"kilos" } },
        { u"mass", u"oz", 0.028349523125, { u"oz", u"ounce", u"ounces" } },
        { u"mass", u"lb", 0.45359237, { u"lb", u"lbs", u"pound", u"pounds" } },
        { u"mass", u"st", 6.35029318, { u"st", u"stone", u"stones" } },
        { u"volume", u"ml", 0.001, { u"ml", u"milliliter", u"milliliters", u"millilitre", u"millilitres" } },
        { u"volume", u"l", 1, { u"l", u"liter", u"liters", u"litre", u"litres" } },
        { u"volume", u"gal", 3.785411784, { u"gal", u"gallon", u"gallons" } },
        { u"volume", u"cups", 0.2365882365, { u"cup", u"cups" } },
        { u"volume", u"fl oz", 0.0295735295625, { u"floz", u"fl oz" } },
        { u"data", u"B", 1, { u"b", u"byte", u"bytes" } },
        { u"data", u"KB", 1e3, { u"kb", u"kilobyte", u"kilobytes" } },
        { u"data", u"MB", 1e6, { u"mb", u"megabyte", u"megabytes" } },
        { u"data", u"GB", 1e9, { u"gb", u"gigabyte", u"gigabytes" } },
        { u"data", u"TB", 1e12, { u"tb", u"terabyte", u"terabytes" } },
        { u"data", u"KiB", 1024, { u"kib" } },
        { u"data", u"MiB", 1048576, { u"mib" } },
        { u"data", u"GiB", 1073741824, { u"gib" } },
        { u"time", u"ms", 0.001, { u"ms", u"millisecond", u"milliseconds" } },
        { u"time", u"s", 1, { u"s", u"sec", u"secs", u"second", u"seconds" } },
        { u"time", u"min", 60, { u"min", u"mins", u"minute", u"minutes" } },
        { u"time", u"h", 3600, { u"h", u"hr", u"hrs", u"hour", u"hours" } },
        { u"time", u"days", 86400, { u"d", u"day", u"days" } },
        { u"time", u"weeks", 604800, { u"wk", u"week", u"weeks" } },
        { u"speed", u"km/h", 1 / 3.6, { u"kmh", u"km/h", u"kph" } },
        { u"speed", u"mph", 0.44704, { u"mph" } },
        { u"speed", u"m/s", 1, { u"m/s" } },
        { u"temperature", u"°C", 1, { u"c", u"°c", u"celsius" } },
        { u"temperature", u"°F", 1, { u"f", u"°f", u"fahrenheit" } },
        { u"temperature", u"K", 1, { u"k", u"kelvin" } },
    };
    QHash<QString, UnitConverter::UnitInfo> units;
    for (const Row& row : rows) {
        const UnitConverter::UnitInfo info { QString::fromUtf16(row.dimension), row.factor, QString::fromUtf16(row.label) };
        for (const char16_t* alias : row.aliases)
            units.insert(QString::fromUtf16(alias), info);
    }
    return units;
}

// The label selects the formula, so "°C" and "°F" must be spelled as in the table; any other label
// is taken as kelvin already. For example, 212 °F gives 180 * 5 / 9 + 273.15 = 373.15.
double toKelvin(double amount, const QString& label)
{
    if (label == u"°C")
        return amount + kelvinAtZeroCelsius;
    if (label == u"°F")
        return (amount - 32) * 5 / 9 + kelvinAtZeroCelsius;
    return amount;
}

// Undoes toKelvin by reversing its steps: the offset comes off before the scaling, and 32 is added
// last.
double fromKelvin(double kelvin, const QString& label)
{
    if (label == u"°C")
        return kelvin - kelvinAtZeroCelsius;
    if (label == u"°F")
        return (kelvin - kelvinAtZeroCelsius) * 9 / 5 + 32;
    return kelvin;
}

} // namespace

const QHash<QString, UnitConverter::UnitInfo>& UnitConverter::units()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const QHash<QString, UnitInfo> table = buildUnits();
    return table;
}

const UnitConverter::UnitInfo* UnitConverter::unit(QStringView name)
{
    const auto& table = units();
    // Lowering the word makes "KM" and "km" find the same entry, but blanks around it are not
    // trimmed.
    const auto found = table.constFind(name.toString().toLower());
    return found == table.cend() ? nullptr : &found.value();
}

std::optional<UnitConverter::Result> UnitConverter::convert(const ConversionQuery& query)
{
    const UnitInfo* from = unit(query.from);
    const UnitInfo* to = unit(query.to);
    if (!from || !to || from->dimension != to->dimension)
        return std::nullopt;
    // For 5 km in miles this is 5 * 1000 / 1609.344, about 3.107.
    const double value = from->dimension == u"temperature"
        ? fromKelvin(toKelvin(query.amount, from->label), to->label)
        : query.amount * from->factor / to->factor;
    // An infinite or undefined number is no answer to show.
    if (!std::isfinite(value))
        return std::nullopt;
    return Result { value, to->label };
}
