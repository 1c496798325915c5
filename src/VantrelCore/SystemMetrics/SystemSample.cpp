/*
 * Converts a system sample to a JSON object and back, and hashes it for use as a key in Qt
 * containers. Reading is strict: a required field that is missing, of the wrong type or out of
 * range rejects the whole sample, so a caller never gets a partly filled one. Both directions
 * share one reference date for the timestamp and the same key names, so a change on one side needs
 * the same change on the other.
 */
#include "VantrelCore/SystemMetrics/SystemSample.h"

#include <QHashFunctions>

#include <cmath>

namespace {

// Timestamps are stored as seconds from this moment, not from 1970, so half past one second into
// 2001 UTC is 1.5. The date is built on first use and then shared.
const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// A JSON number that holds a whole value that fits in 64 bits.
std::optional<std::int64_t> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Casting a double outside the range of int64 is undefined, so the bound lies a little below
    // 2^63, which is about 9.223e18. A fraction such as 1.5 is refused, not rounded.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

} // namespace

QJsonObject SystemSample::toJson() const
{
    QJsonObject object {
        { QStringLiteral("timestamp"), static_cast<double>(referenceDate().msecsTo(timestamp)) / 1000.0 },
        { QStringLiteral("cpuUsedFraction"), cpuUsedFraction },
        { QStringLiteral("memoryUsedBytes"), static_cast<qint64>(memoryUsedBytes) },
        { QStringLiteral("memoryTotalBytes"), static_cast<qint64>(memoryTotalBytes) },
        { QStringLiteral("swapUsedBytes"), static_cast<qint64>(swapUsedBytes) },
        { QStringLiteral("memoryPressure"), memoryPressure },
        { QStringLiteral("thermalLevel"), thermalLevelName(thermalLevel) },
        { QStringLiteral("networkDownBytesPerSecond"), static_cast<qint64>(networkDownBytesPerSecond) },
        { QStringLiteral("networkUpBytesPerSecond"), static_cast<qint64>(networkUpBytesPerSecond) },
    };
    // An absent value is left out rather than written as null or 0, so fromJson can tell an
    // unknown charge from an empty battery.
    if (batteryPercent)
        object.insert(QStringLiteral("batteryPercent"), *batteryPercent);
    if (isCharging)
        object.insert(QStringLiteral("isCharging"), *isCharging);
    return object;
}

std::optional<SystemSample> SystemSample::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // A missing key yields an undefined value, which fails the type checks below, so required
    // fields need no separate test for presence.
    const auto field = [&](const char* key) { return object.value(QLatin1String(key)); };

    SystemSample sample;
    const QJsonValue timestamp = field("timestamp");
    const QJsonValue cpu = field("cpuUsedFraction");
    const QJsonValue pressure = field("memoryPressure");
    const QJsonValue thermal = field("thermalLevel");
    if (!timestamp.isDouble() || !cpu.isDouble() || !pressure.isString() || !thermal.isString())
        return std::nullopt;
    // Rounding matters because the product with 1000 can land just below the whole millisecond
    // that was written, and cutting it off would then shift the time by one.
    sample.timestamp = referenceDate().addMSecs(std::llround(timestamp.toDouble() * 1000.0));
    sample.cpuUsedFraction = cpu.toDouble();
    sample.memoryPressure = pressure.toString();
    // An unfamiliar name rejects the sample instead of passing for some default level.
    const std::optional<ThermalLevel> level = thermalLevelFromName(thermal.toString());
    if (!level)
        return std::nullopt;
    sample.thermalLevel = *level;

    // Pairs each required whole number with the member it fills, so that they all go through the
    // same check. The pointers refer to the local sample above, which is returned only if every
    // entry passes.
    const std::pair<const char*, std::int64_t*> integers[] = {
        { "memoryUsedBytes", &sample.memoryUsedBytes },
        { "memoryTotalBytes", &sample.memoryTotalBytes },
        { "swapUsedBytes", &sample.swapUsedBytes },
        { "networkDownBytesPerSecond", &sample.networkDownBytesPerSecond },
        { "networkUpBytesPerSecond", &sample.networkUpBytesPerSecond },
    };
    for (const auto& [key, target] : integers) {
        const std::optional<std::int64_t> value = integer(field(key));
        if (!value)
            return std::nullopt;
        *target = *value;
    }

    // Optional fields: missing or null means absent, any other type is a malformed sample.
    const QJsonValue battery = field("batteryPercent");
    if (battery.isDouble())
        sample.batteryPercent = battery.toDouble();
    else if (!battery.isUndefined() && !battery.isNull())
        return std::nullopt;
    const QJsonValue charging = field("isCharging");
    if (charging.isBool())
        sample.isCharging = charging.toBool();
    else if (!charging.isUndefined() && !charging.isNull())
        return std::nullopt;
    return sample;
}

// The fields are folded into the seed one after another, so two numbers that swap places give a
// different hash. Samples that compare equal must hash equal, so a field may be added here only if
// the comparison uses it too.
size_t qHash(const SystemSample& s, size_t seed) noexcept
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, s.timestamp);
    seed = hash(seed, s.cpuUsedFraction);
    seed = hash(seed, s.memoryUsedBytes);
    seed = hash(seed, s.memoryTotalBytes);
    seed = hash(seed, s.swapUsedBytes);
    seed = hash(seed, s.memoryPressure);
    // The fallback lies outside the usual range of a charge fraction, which keeps a missing
    // battery apart from an empty one at 0.
    seed = hash(seed, s.batteryPercent.value_or(-1.0));
    // Missing, false and true become -1, 0 and 1, so an unknown state does not hash like an
    // unplugged one.
    seed = hash(seed, s.isCharging ? int(*s.isCharging) : -1);
    seed = hash(seed, static_cast<int>(s.thermalLevel));
    seed = hash(seed, s.networkDownBytesPerSecond);
    seed = hash(seed, s.networkUpBytesPerSecond);
    return seed;
}
