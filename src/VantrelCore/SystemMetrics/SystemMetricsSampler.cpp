/*
 * Builds one system sample from text files under proc and sys, turning the cumulative CPU and
 * network counters into a load fraction and byte rates. The readers are const and report what they
 * could not read as empty or unknown values, so one missing source does not spoil the others. Only
 * sample() touches the previous readings, and it holds the mutex from the clock reading to the
 * finished result. Without a previous reading, as on the first call, load and rates are 0. A
 * stream repeats sample() on its own thread and queues each result to the receiver.
 */
#include "VantrelCore/SystemMetrics/SystemMetricsSampler.h"

#include "VantrelCore/SystemMetrics/ProcFs.h"

#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

using namespace std::chrono_literals;

namespace {

constexpr double elevatedPressureRatio = 0.72;
constexpr double highPressureRatio = 0.88;
// Rates over shorter spans say little and would magnify counter jitter.
constexpr std::chrono::duration<double> shortestNetworkSpan = 100ms;
// The kernel labels the figures in meminfo "kB" but means units of 1024 bytes.
constexpr std::int64_t bytesPerKibibyte = 1024;
constexpr unsigned loopbackFlag = 0x8; // IFF_LOOPBACK

// Values above INT64_MAX are capped there, since a plain cast would turn them negative.
std::int64_t saturatingInt64(std::uint64_t value)
{
    return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
}

// Sorting by name makes the choice of the first battery the same from one sample to the next. A
// folder that does not exist gives an empty list, so the loops over it simply do nothing.
QStringList sortedEntries(const std::string& folder, const QString& pattern)
{
    return QDir(QString::fromStdString(folder))
        .entryList({ pattern }, QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

SystemMetricsSampler::SystemMetricsSampler(MetricsEnvironment environment)
    : m_environment(std::move(environment))
{
}

// The clock is read once, before the files, and serves both as the sample's timestamp and as the
// end of the network interval. Calls from a stream and from elsewhere share the previous readings,
// so each call measures since the last call by anyone, not since its own last one.
SystemSample SystemMetricsSampler::sample()
{
    const std::lock_guard lock(m_mutex);
    const auto now = m_environment.now();
    const std::optional<CpuTicks> cpu = readCPU();
    const std::optional<NetworkTotals> network = readNetwork();
    const Memory memory = readMemory();
    const Battery battery = readBattery();

    // A failed read leaves the previous reading in place: replacing it with zeros would make
    // the next good read report the totals since boot as one interval.
    double fraction = 0;
    if (cpu) {
        // The differences are unsigned, so a total that went back must be refused here, or it
        // would wrap to a huge number. With used going from 400 to 450 and total from 1000 to
        // 1200, the fraction is 50 / 200 = 0.25.
        if (m_previousCPU && cpu->total >= m_previousCPU->total) {
            const std::uint64_t used = cpu->used >= m_previousCPU->used ? cpu->used - m_previousCPU->used : 0;
            const std::uint64_t total = cpu->total - m_previousCPU->total;
            fraction = total == 0 ? 0 : static_cast<double>(used) / static_cast<double>(total);
        }
        // Stored even when the comparison was refused, so counters that went back become the new
        // baseline and the next sample works again.
        m_previousCPU = cpu;
    }

    std::int64_t down = 0, up = 0;
    if (network) {
        if (m_previousNetwork) {
            // With 5000 bytes received in 20 ms, the floor of 100 ms gives 50000 bytes per second
            // instead of 250000. It also keeps a zero or negative span from reaching the division.
            const double seconds = std::max(std::chrono::duration<double>(now - m_previousNetwork->date),
                                            shortestNetworkSpan).count();
            const auto rate = [seconds](std::uint64_t current, std::uint64_t previous) -> std::int64_t {
                if (current < previous) // a counter that wrapped or an interface that went away
                    return 0;
                return static_cast<std::int64_t>(std::trunc(static_cast<double>(current - previous) / seconds));
            };
            down = rate(network->received, m_previousNetwork->totals.received);
            up = rate(network->sent, m_previousNetwork->totals.sent);
        }
        // Totals and time are replaced together. After a failed read both are still the old ones,
        // so the next rate divides the larger difference by the equally longer span and remains a
        // true average.
        m_previousNetwork = PreviousNetwork { *network, now };
    }

    SystemSample result;
    result.timestamp = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(), Qt::UTC);
    result.cpuUsedFraction = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    result.memoryUsedBytes = memory.used;
    result.memoryTotalBytes = memory.total;
    result.swapUsedBytes = memory.swap;
    result.memoryPressure = memory.pressure;
    result.batteryPercent = battery.percent;
    result.isCharging = battery.charging;
    result.thermalLevel = readThermal();
    result.networkDownBytesPerSecond = std::max<std::int64_t>(down, 0);
    result.networkUpBytesPerSecond = std::max<std::int64_t>(up, 0);
    return result;
}

std::unique_ptr<SamplingStream> SystemMetricsSampler::stream(std::chrono::milliseconds interval, QObject* receiver,
                                                             std::function<void(const SystemSample&)> onSample)
{
    // The files are read on the stream's thread as the queued call is built, and the receiver's
    // thread only runs the callback on the finished sample.
    return std::make_unique<SamplingStream>(interval, [this, receiver, onSample = std::move(onSample)] {
        QMetaObject::invokeMethod(receiver, [onSample, sample = sample()] { onSample(sample); }, Qt::QueuedConnection);
    });
}

QString SystemMetricsSampler::pressureFor(std::int64_t used, std::int64_t total)
{
    // An unknown total arrives as 0 and would otherwise be divided by.
    if (total <= 0)
        return QStringLiteral("Normal");
    // A ratio that equals a limit belongs to the upper word: 72 of 100 is "Elevated" and 88 of 100
    // is "High".
    const double ratio = static_cast<double>(used) / static_cast<double>(total);
    if (ratio < elevatedPressureRatio)
        return QStringLiteral("Normal");
    if (ratio < highPressureRatio)
        return QStringLiteral("Elevated");
    return QStringLiteral("High");
}

// Reads the ticks since boot, summed over the processors, from the first line of proc/stat. An
// empty result makes sample() keep the previous reading, so a line that is only partly understood
// is refused rather than returned with gaps.
std::optional<SystemMetricsSampler::CpuTicks> SystemMetricsSampler::readCPU() const
{
    std::string text;
    if (!ProcFs::read(m_environment.path("proc/stat"), text))
        return std::nullopt;
    std::string_view line(text);
    line = line.substr(0, line.find('\n'));
    // The lines of single processors start with "cpu0", "cpu1" and so on, so the exact comparison
    // accepts the summary line only.
    if (ProcFs::nextField(line) != "cpu")
        return std::nullopt;

    // user nice system idle iowait irq softirq steal; guest time is already inside user and nice.
    std::uint64_t ticks[8] = {};
    // Counts the columns found. Those the kernel does not supply stay 0 in the array, while a
    // column that is present but is no number fails the whole read.
    int count = 0;
    for (; count < 8; ++count) {
        const std::string_view field = ProcFs::nextField(line);
        if (field.empty())
            break;
        const std::optional<std::uint64_t> value = ProcFs::parseUnsigned(field);
        if (!value)
            return std::nullopt;
        ticks[count] = *value;
    }
    // The first four columns reach up to idle, without which used and total cannot be told apart.
    if (count < 4)
        return std::nullopt;
    // Waiting for I/O counts as idle, because the processor has nothing to run meanwhile. For "cpu
    // 100 0 50 800 50 0 0 0", idle is 850, used is 150 and the total 1000.
    const std::uint64_t idle = ticks[3] + ticks[4];
    const std::uint64_t used = ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6] + ticks[7];
    return CpuTicks { used, used + idle };
}

std::optional<SystemMetricsSampler::NetworkTotals> SystemMetricsSampler::readNetwork() const
{
    std::string text;
    if (!ProcFs::read(m_environment.path("proc/net/dev"), text))
        return std::nullopt;

    NetworkTotals totals;
    // Tells a file without one usable line, which is a failed read, from a machine that has only
    // the loopback interface, which is a valid reading of 0 bytes.
    bool anyInterface = false;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The name is split off at the colon and not at a space, because the first counter may
        // follow the colon directly.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) // the two header lines
            continue;
        const std::string name(ProcFs::trimmed(line.substr(0, colon)));
        std::string_view fields = line.substr(colon + 1);
        // Received: bytes packets errs drop fifo frame compressed multicast; then sent: bytes ...
        std::optional<std::uint64_t> received, sent;
        // Each call of nextField moves past one column, so the columns in between must be stepped
        // through even though only 0 and 8 are kept.
        for (int index = 0; index <= 8; ++index) {
            const std::string_view field = ProcFs::nextField(fields);
            if (index == 0)
                received = ProcFs::parseUnsigned(field);
            else if (index == 8)
                sent = ProcFs::parseUnsigned(field);
        }
        if (name.empty() || !received || !sent)
            continue;
        anyInterface = true;

        // Traffic of the machine with itself is not network throughput. The check comes after
        // anyInterface is set, so the loopback line still proves that the file was readable.
        if (isLoopback(name))
            continue;
        totals.received += *received;
        totals.sent += *sent;
    }
    if (!anyInterface)
        return std::nullopt;
    return totals;
}

// Decides by the interface's flags, so a loopback interface under another name is found too. The
// usual "0x9" has bit 0x8 set, while "0x1003" has not. If the flags are missing or not entirely
// hexadecimal, the name "lo" decides.
bool SystemMetricsSampler::isLoopback(const std::string& interface) const
{
    const std::optional<std::string> text = ProcFs::readTrimmed(m_environment.path("sys/class/net/" + interface + "/flags"));
    std::string_view flags = text ? std::string_view(*text) : std::string_view();
    // from_chars does not accept a "0x" prefix, even for base 16.
    if (flags.starts_with("0x"))
        flags.remove_prefix(2);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(flags.data(), flags.data() + flags.size(), value, 16);
    if (flags.empty() || error != std::errc() || end != flags.data() + flags.size())
        return interface == "lo";
    return (value & loopbackFlag) != 0;
}

// Pressure stays "Unknown" unless both the total and the available memory were read. If only the
// available figure is missing, the total is still reported, with used and swap left at 0.
SystemMetricsSampler::Memory SystemMetricsSampler::readMemory() const
{
    Memory memory { 0, 0, 0, QStringLiteral("Unknown") };
    std::string text;
    if (!ProcFs::read(m_environment.path("proc/meminfo"), text))
        return memory;

    std::optional<std::uint64_t> total, available, swapTotal, swapFree;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        // Picks the variable that belongs to the key, or none for the many lines not needed here.
        // The order of lines in the file therefore does not matter.
        std::optional<std::uint64_t>* target = key == "MemTotal" ? &total
            : key == "MemAvailable"                               ? &available
            : key == "SwapTotal"                                  ? &swapTotal
            : key == "SwapFree"                                   ? &swapFree
                                                                  : nullptr;
        // The value reads like "16384 kB"; taking the first field leaves the unit behind.
        if (target)
            *target = ProcFs::parseUnsigned(ProcFs::nextField(value));
    }

    memory.total = total ? saturatingInt64(*total) * bytesPerKibibyte : 0;
    if (!total || !available)
        return memory;
    // Page cache and reclaimable memory are free for the taking, so they do not count as used;
    // counting them would show every long-running Linux machine as under pressure.
    const std::int64_t availableBytes = saturatingInt64(*available) * bytesPerKibibyte;
    // With 16000 kB in total and 4000 kB available, 12000 kB are used, a ratio of 0.75 and so
    // "Elevated". The clamp covers an available figure larger than the total.
    memory.used = std::clamp<std::int64_t>(memory.total - availableBytes, 0, memory.total);
    if (swapTotal && swapFree && *swapTotal >= *swapFree)
        memory.swap = saturatingInt64(*swapTotal - *swapFree) * bytesPerKibibyte;
    memory.pressure = pressureFor(memory.used, memory.total);
    return memory;
}

// Goes through the supplies once to find the machine's battery and any outside power, then reads
// the charge of that battery. The first suitable battery in name order is the one reported.
// Without a battery both fields stay empty, even if an adapter is present.
SystemMetricsSampler::Battery SystemMetricsSampler::readBattery() const
{
    const std::string folder = m_environment.path("sys/class/power_supply");
    const QStringList supplies = sortedEntries(folder, QStringLiteral("*"));
    const auto file = [&](const QString& supply, const char* name) {
        return folder + '/' + supply.toStdString() + '/' + name;
    };

    std::optional<QString> battery;
    std::optional<bool> externalPower; // from the mains and USB supplies, when there are any
    for (const QString& supply : supplies) {
        const std::string type = ProcFs::readTrimmed(file(supply, "type")).value_or(std::string());
        if (type == "Battery") {
            // Batteries of mice and keyboards say scope "Device"; they do not power the machine.
            if (!battery && ProcFs::readTrimmed(file(supply, "scope")).value_or(std::string()) != "Device")
                battery = supply;
        } else if (type == "Mains" || type.starts_with("USB")) {
            const std::optional<std::int64_t> online = ProcFs::readInteger(file(supply, "online"));
            // One supply that is online is enough: an adapter at 0 and a USB supply at 1 give
            // true, in either order. Supplies whose state cannot be read leave the value as it
            // was, so it stays empty if none could be read.
            if (online)
                externalPower = externalPower.value_or(false) || *online == 1;
        }
    }
    if (!battery)
        return {};

    Battery result;
    // Both files use the same unit, which cancels out, so energy and charge can share this code:
    // 30000000 of 40000000 gives 0.75. A full value of 0 or below counts as unreadable, which also
    // avoids a division by zero.
    const auto ratio = [&](const char* now, const char* full) -> std::optional<double> {
        const std::optional<std::int64_t> current = ProcFs::readInteger(file(*battery, now));
        const std::optional<std::int64_t> maximum = ProcFs::readInteger(file(*battery, full));
        if (!current || !maximum || *maximum <= 0)
            return std::nullopt;
        return static_cast<double>(*current) / static_cast<double>(*maximum);
    };
    // Drivers offer either energy or charge figures, so one pair is tried after the other, and the
    // kernel's own whole-number percentage comes last. Despite its name the field holds a
    // fraction, which is why a capacity of 75 is stored as 0.75.
    result.percent = ratio("energy_now", "energy_full");
    if (!result.percent)
        result.percent = ratio("charge_now", "charge_full");
    if (!result.percent) {
        if (const std::optional<std::int64_t> capacity = ProcFs::readInteger(file(*battery, "capacity")))
            result.percent = static_cast<double>(*capacity) / 100.0;
    }

    if (externalPower) {
        // The flag means plugged in rather than gaining charge, so a full battery on a live
        // adapter still gives true.
        result.charging = *externalPower;
    } else {
        // No adapter to ask: the battery's own status tells whether the machine is plugged in.
        const std::string status = ProcFs::readTrimmed(file(*battery, "status")).value_or(std::string());
        // "Full" and "Not charging" are counted because a battery reports them while outside power
        // is connected. Any other status, or none at all, gives false.
        result.charging = status == "Charging" || status == "Full" || status == "Not charging";
    }
    return result;
}

ThermalLevel SystemMetricsSampler::readThermal() const
{
    // Each zone is judged by the trip points its temperature has reached: a fan stage ("active")
    // is fair, throttling ("passive") serious, "hot" and "critical" critical. Without any
    // readable zone the state is unknown.
    const std::string folder = m_environment.path("sys/class/thermal");
    // Stays at -1 until a zone's temperature has been read, which keeps unknown apart from 0,
    // where zones were read but no trip point that counts was reached.
    int state = -1;
    for (const QString& zone : sortedEntries(folder, QStringLiteral("thermal_zone*"))) {
        const std::string base = folder + '/' + zone.toStdString() + '/';
        // A zone without a mode file is treated as enabled.
        if (ProcFs::readTrimmed(base + "mode").value_or(std::string()) == "disabled")
            continue;
        const std::optional<std::int64_t> temperature = ProcFs::readInteger(base + "temp");
        if (!temperature)
            continue;
        int zoneState = 0;
        // Trip points are numbered from 0, and the first number without a type file ends the list.
        // An unusable limit only skips its own trip point, since later ones may still count.
        for (int trip = 0;; ++trip) {
            const std::string prefix = base + "trip_point_" + std::to_string(trip);
            const std::optional<std::string> type = ProcFs::readTrimmed(prefix + "_type");
            if (!type)
                break;
            const std::optional<std::int64_t> limit = ProcFs::readInteger(prefix + "_temp");
            // Firmware fills unused trip points with 0 or negative values.
            if (!limit || *limit <= 0 || *temperature < *limit)
                continue;
            // At 85000, with a passive limit of 80000 and a critical one of 100000, only the
            // passive one is reached and the zone gets 2. Types not named here add nothing.
            const int reached = *type == "critical" || *type == "hot" ? 3
                : *type == "passive"                                   ? 2
                : *type == "active"                                    ? 1
                                                                       : 0;
            zoneState = std::max(zoneState, reached);
        }
        // The worst zone decides for the whole machine, just as the worst trip point reached
        // decides for its zone.
        state = std::max(state, zoneState);
    }
    return thermalLevelFromState(state);
}
