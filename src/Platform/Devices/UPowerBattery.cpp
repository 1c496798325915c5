/*
 * Builds the battery line from one of two sources. line() asks UPower for all properties of its
 * display device in a single call, and turns to the kernel's power-supply files only when that
 * call gives no usable reply. Both ways reduce their data to a percentage, a charge state and
 * optional seconds remaining, which Battery::line() puts into words.
 */
#include "Platform/Devices/UPowerBattery.h"

#include "Platform/Devices/DBusCall.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>

#include <cmath>
#include <tuple>

namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString displayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
constexpr uint batteryType = 2;
constexpr qint64 attributeLimit = 256;

// A missing State property arrives here as 0 and gives unknown, as does a number not listed.
Battery::Charge upowerCharge(uint state)
{
    switch (state) {
    case 1: // charging
        return Battery::Charge::charging;
    case 2: // discharging
    case 3: // empty
    case 6: // pending discharge
        return Battery::Charge::discharging;
    case 4: // fully charged
        return Battery::Charge::charged;
    case 5: // pending charge: on mains, not charging
        return Battery::Charge::notCharging;
    default:
        return Battery::Charge::unknown;
    }
}

// A missing or unreadable file gives an empty string. A supply without `scope` or `present`
// therefore isn't excluded by them, while one without `type` is skipped.
QString attribute(const QDir& folder, const QString& name)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends these values with a newline, which would spoil the comparisons if it were
    // not trimmed.
    return QString::fromLatin1(file.read(attributeLimit)).trimmed();
}

} // namespace

UPowerBattery::UPowerBattery(QDBusConnection bus, QString powerSupplyRoot)
    : m_bus(std::move(bus))
    , m_powerSupplyRoot(std::move(powerSupplyRoot))
{
}

std::optional<QString> UPowerBattery::line()
{
    const QDBusMessage reply = DBusCall::call(m_bus, upower, displayDevice, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"), { deviceInterface });
    if (!DBusCall::succeeded(reply) || reply.arguments().isEmpty())
        return fromPowerSupply(m_powerSupplyRoot);
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // UPower's answer is final here: when it reports no battery, the kernel's files are not
    // consulted. Absent properties read as false and 0 and end here too.
    if (!properties.value(QStringLiteral("IsPresent")).toBool()
        || properties.value(QStringLiteral("Type")).toUInt() != batteryType)
        return std::nullopt;
    const Charge charge = upowerCharge(properties.value(QStringLiteral("State")).toUInt());
    // Any state other than charging uses the time to empty. A time of 0 is passed on as none.
    const qint64 remaining = charge == Charge::charging ? properties.value(QStringLiteral("TimeToFull")).toLongLong()
                                                        : properties.value(QStringLiteral("TimeToEmpty")).toLongLong();
    return Battery::line(properties.value(QStringLiteral("Percentage")).toDouble(), charge,
        remaining > 0 ? std::optional(remaining) : std::nullopt);
}

std::optional<QString> UPowerBattery::fromPowerSupply(const QString& root)
{
    const QDir folder(root);
    // Sorted by name, so the choice is stable: with BAT0 and BAT1 both usable, BAT0 gives the line
    // and BAT1 is not read.
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir supply(folder.filePath(name));
        // A mouse's or headset's battery reports scope "Device"; only the computer's own counts.
        if (attribute(supply, QStringLiteral("type")) != QLatin1String("Battery")
            || attribute(supply, QStringLiteral("scope")) == QLatin1String("Device")
            || attribute(supply, QStringLiteral("present")) == QLatin1String("0"))
            continue;
        bool ok = false;
        const double capacity = attribute(supply, QStringLiteral("capacity")).toDouble(&ok);
        // Without a readable percentage there is nothing to show, so the next supply gets its
        // turn.
        if (!ok)
            continue;
        const QString status = attribute(supply, QStringLiteral("status"));
        Charge charge = Charge::unknown;
        if (status == QLatin1String("Charging"))
            charge = Charge::charging;
        else if (status == QLatin1String("Discharging"))
            charge = Charge::discharging;
        else if (status == QLatin1String("Full"))
            charge = Charge::charged;
        else if (status == QLatin1String("Not charging"))
            charge = Charge::notCharging;

        // Energy (µWh, µW) or charge (µAh, µA): hours are what is left over the rate.
        std::optional<qint64> remaining;
        // The energy files are tried first, and the charge files only if those lack a positive
        // level or rate. The units cancel out within a row, so rows must not be mixed.
        for (const auto& [now, full, rate] : { std::tuple { "energy_now", "energy_full", "power_now" },
                 std::tuple { "charge_now", "charge_full", "current_now" } }) {
            const double level = attribute(supply, QLatin1String(now)).toDouble();
            const double top = attribute(supply, QLatin1String(full)).toDouble();
            // Some drivers report a negative rate while discharging.
            const double flow = std::abs(attribute(supply, QLatin1String(rate)).toDouble());
            if (flow <= 0 || level <= 0)
                continue;
            // With 30 Wh left of 50 and a flow of 10 W, discharging gives 3 hours, so 10800
            // seconds, and charging gives 2 hours, so 7200. A missing full value makes the
            // charging result negative, and the time stays none.
            const double hours = charge == Charge::charging ? (top - level) / flow : level / flow;
            if (hours > 0)
                remaining = static_cast<qint64>(hours * 3600);
            break;
        }
        return Battery::line(capacity, charge, remaining);
    }
    return std::nullopt;
}
