/*
 * Turns a byte count into a short text with a unit, using the digits and separators of the given
 * locale. The two public styles share one routine and differ only in its base: 1000 for files,
 * 1024 for memory. That routine divides by the base until the rounded value is below it, then
 * trims zeros after the decimal point.
 */
#include "LauncherCore/FileQuery/ByteCountFormatter.h"

#include <array>
#include <cmath>

namespace {

struct Unit {
    const char* name;
    int fractionDigits;
};

constexpr std::array<Unit, 6> units { { { "KB", 0 }, { "MB", 1 }, { "GB", 2 }, { "TB", 2 }, { "PB", 2 }, { "EB", 2 } } };

QString withoutTrailingZeros(QString number, const QLocale& locale)
{
    // Only zeros after a decimal point may go: "100" has no point and stays whole, "1.50" becomes
    // "1.5", and "2.00" becomes "2." and then "2".
    const QString point = locale.decimalPoint();
    if (!number.contains(point))
        return number;
    while (number.endsWith(locale.zeroDigit()))
        number.chop(locale.zeroDigit().size());
    if (number.endsWith(point))
        number.chop(point.size());
    return number;
}

QString formatted(qint64 bytes, double base, const QLocale& locale)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const qint64 magnitude = bytes < 0 ? -(bytes + 1) + 1 : bytes;
    if (magnitude < base)
        return locale.toString(bytes) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    // 1,500,000,000 bytes at base 1000 start as 1,500,000 KB, pass 1,500 MB and end as 1.5 GB.
    double value = static_cast<double>(bytes) / base;
    std::size_t unit = 0;
    for (;;) {
        const double scale = std::pow(10.0, units[unit].fractionDigits);
        const double rounded = std::round(value * scale) / scale;
        // 999,999 bytes would read "1,000 KB": move to the next unit instead.
        if (std::abs(rounded) < base || unit + 1 == units.size()) {
            value = rounded;
            break;
        }
        value /= base;
        ++unit;
    }
    const QString number = withoutTrailingZeros(locale.toString(value, 'f', units[unit].fractionDigits), locale);
    return number + u' ' + QLatin1String(units[unit].name);
}

} // namespace

QString ByteCountFormatter::fileStyle(qint64 bytes, const QLocale& locale)
{
    return formatted(bytes, 1000.0, locale);
}

QString ByteCountFormatter::memoryStyle(qint64 bytes, const QLocale& locale)
{
    return formatted(bytes, 1024.0, locale);
}
