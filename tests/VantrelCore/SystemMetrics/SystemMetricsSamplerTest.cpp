/*
 * Tests the system sample: CPU, memory, network, battery and thermal readings taken from a fixture
 * copy of proc and sys, and the JSON form of the result. CPU and network figures are differences,
 * so their tests write a file, sample, change the file and sample again on the same sampler.
 * Memory, battery and thermal readings stand alone and need one sample from a fresh sampler.
 * Tables of named cases hold the inputs and expected values, while the last two tests cover the
 * stream, which shares its previous reading with direct calls, and the real machine.
 */
#include "support/MetricsFixtureTree.h"

#include "VantrelCore/SystemMetrics/SystemMetricsSampler.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Writes the two header lines and one row per interface. Received bytes are the first number after
// the colon and sent bytes the ninth, with other non-zero counters between them, so reading a
// wrong column changes the rates.
QByteArray netDev(std::initializer_list<std::tuple<const char*, quint64, quint64>> interfaces)
{
    QByteArray text = "Inter-|   Receive                                                |  Transmit\n"
                      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";
    for (const auto& [name, received, sent] : interfaces)
        text += QByteArray(name).rightJustified(6) + ": " + QByteArray::number(received) + " 10 0 0 0 0 0 0 "
            + QByteArray::number(sent) + " 20 0 0 0 0 0 0\n";
    return text;
}

// Without availableKiB the MemAvailable line is left out altogether. MemFree and Cached are fixed
// figures unrelated to the arguments, so a result worked out from them would not match the
// expected one.
QByteArray memInfo(quint64 totalKiB, std::optional<quint64> availableKiB, quint64 swapTotalKiB = 0, quint64 swapFreeKiB = 0)
{
    QByteArray text = "MemTotal:       " + QByteArray::number(totalKiB) + " kB\nMemFree:          1000 kB\n";
    if (availableKiB)
        text += "MemAvailable:   " + QByteArray::number(*availableKiB) + " kB\n";
    text += "Cached:           500 kB\nSwapTotal:      " + QByteArray::number(swapTotalKiB) + " kB\nSwapFree:       "
        + QByteArray::number(swapFreeKiB) + " kB\n";
    return text;
}

// before and after hold the columns that follow "cpu" in proc/stat, and fraction is the share of
// busy ticks expected between the two.
struct CpuCase {
    const char* name;
    QByteArray before;
    QByteArray after;
    double fraction;
};

class CpuDeltaTest : public ::testing::TestWithParam<CpuCase> { };

TEST_P(CpuDeltaTest, SecondSampleMeasuresBetweenTheTwo)
{
    MetricsFixtureTree tree;
    // The cpu0 row and the row after it are there to be passed over; only the first row, the sum
    // over the processors, counts.
    tree.write("proc/stat", "cpu  " + GetParam().before + "\ncpu0 1 1 1 1\nintr 5\n");
    SystemMetricsSampler sampler(tree.environment());
    EXPECT_EQ(sampler.sample().cpuUsedFraction, 0) << "a fresh sampler has nothing to compare with";
    tree.write("proc/stat", "cpu  " + GetParam().after + "\n");
    EXPECT_DOUBLE_EQ(sampler.sample().cpuUsedFraction, GetParam().fraction);
}

// In HalfBusy the busy ticks go from 100 to 150 and the total from 1000 to 1100, so 50 of 100 is
// 0.5. In the last case the total is 100, of which idle and iowait make up 60, which leaves 0.4. A
// total that stands still or falls, or busy ticks that fall, must give 0 and not a negative share
// or a division by zero.
INSTANTIATE_TEST_SUITE_P(Ticks, CpuDeltaTest,
    ::testing::Values(
        // user nice system idle [iowait irq softirq steal]
        CpuCase { "HalfBusy", "60 0 40 900", "110 0 40 950", 0.5 },
        CpuCase { "NiceIsBusy", "0 0 0 100", "0 30 0 170", 0.3 },
        CpuCase { "TotalUnchanged", "60 0 40 900", "60 0 40 900", 0 },
        CpuCase { "UsedLowerTotalHigher", "60 0 40 900", "50 0 40 1000", 0 },
        CpuCase { "TotalLower", "60 0 40 900", "30 0 20 400", 0 },
        CpuCase { "IowaitIdleIrqAndStealBusy", "0 0 0 0 0 0 0 0", "10 10 10 30 30 5 3 2", 0.4 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemMetricsSamplerTest, FailedCpuReadKeepsThePreviousReading)
{
    MetricsFixtureTree tree;
    tree.write("proc/stat", "cpu  100 0 0 900\n");
    SystemMetricsSampler sampler(tree.environment());
    sampler.sample();
    tree.remove("proc/stat");
    EXPECT_EQ(sampler.sample().cpuUsedFraction, 0);
    // The file can be read again but has no cpu row. That must count as a failed read, just like
    // the absent file before it.
    tree.write("proc/stat", "garbage\n");
    EXPECT_EQ(sampler.sample().cpuUsedFraction, 0);
    // Measured from the last good reading, not from boot (which would be 150 / 1100).
    tree.write("proc/stat", "cpu  150 0 0 950\n");
    EXPECT_DOUBLE_EQ(sampler.sample().cpuUsedFraction, 0.5);
}

TEST(SystemMetricsSamplerTest, NetworkRatesFollowTheCounters)
{
    struct Step {
        std::chrono::milliseconds after;
        QByteArray devices; // empty: the file is missing
        qint64 down;
        qint64 up;
    };
    // The second step is the plain case: 4000 bytes received and 1000 sent in two seconds give
    // 2000 and 500. After the failed read two seconds have passed since the last good one, so 400
    // more bytes each way give 200. In the last step 10 bytes in three seconds are 3.33, reported
    // as 3.
    const Step steps[] = {
        // A fresh sampler reports nothing; loopback never counts.
        { 0ms, netDev({ { "lo", 5000, 5000 }, { "eth0", 1000, 2000 }, { "dummy0", 70, 70 } }), 0, 0 },
        { 2000ms, netDev({ { "lo", 9000, 9000 }, { "eth0", 5000, 3000 }, { "dummy0", 90000, 90000 } }), 2000, 500 },
        // 20 ms apart: divided by the 0.1 s floor.
        { 20ms, netDev({ { "eth0", 5100, 3010 }, { "dummy0", 90000, 90000 } }), 1000, 100 },
        // A wrapped counter gives 0 for its direction, and the next sample measures from it.
        { 1000ms, netDev({ { "eth0", 100, 4010 }, { "dummy0", 90000, 90000 } }), 0, 1000 },
        { 1000ms, netDev({ { "eth0", 600, 4010 }, { "dummy0", 90000, 90000 } }), 500, 0 },
        // A failed read reports nothing and keeps the last good reading and its time.
        { 1000ms, QByteArray(), 0, 0 },
        { 1000ms, netDev({ { "eth0", 1000, 4410 }, { "dummy0", 90000, 90000 } }), 200, 200 },
        // Truncated toward zero.
        { 3000ms, netDev({ { "eth0", 1010, 4420 }, { "dummy0", 90000, 90000 } }), 3, 3 },
    };
    MetricsFixtureTree tree;
    // The loopback bit is 0x8, which 0x1003 lacks. dummy0 has it, so its jump from 70 to 90000
    // must not count although its name says nothing of loopback. lo has no flags file here and
    // must still be left out.
    tree.write("sys/class/net/eth0/flags", "0x1003\n");
    tree.write("sys/class/net/dummy0/flags", "0x9\n"); // up and loopback
    SystemMetricsSampler sampler(tree.environment());
    int index = 0;
    for (const Step& step : steps) {
        // The clock moves before the sample is taken, so after is the time between this sample and
        // the one before.
        tree.advance(step.after);
        if (step.devices.isEmpty())
            tree.remove("proc/net/dev");
        else
            tree.write("proc/net/dev", step.devices);
        const SystemSample sample = sampler.sample();
        EXPECT_EQ(sample.networkDownBytesPerSecond, step.down) << "step " << index;
        EXPECT_EQ(sample.networkUpBytesPerSecond, step.up) << "step " << index;
        ++index;
    }
}

// Sizes are expected in bytes, while meminfo gives them in units of 1024. No meminfo means that
// the file is not written at all.
struct MemoryCase {
    const char* name;
    std::optional<QByteArray> meminfo;
    qint64 used;
    qint64 total;
    qint64 swap;
    const char* pressure;
};

class MemoryTest : public ::testing::TestWithParam<MemoryCase> { };

TEST_P(MemoryTest, UsedIsTotalLessAvailable)
{
    MetricsFixtureTree tree;
    if (GetParam().meminfo)
        tree.write("proc/meminfo", *GetParam().meminfo);
    // A sampler used once is enough, since memory figures don't depend on an earlier reading.
    const SystemSample sample = SystemMetricsSampler(tree.environment()).sample();
    EXPECT_EQ(sample.memoryUsedBytes, GetParam().used);
    EXPECT_EQ(sample.memoryTotalBytes, GetParam().total);
    EXPECT_EQ(sample.swapUsedBytes, GetParam().swap);
    EXPECT_EQ(sample.memoryPressure, QLatin1String(GetParam().pressure));
}

// The limits are inclusive: 72000 of 100000 used is 72 % and already Elevated, and 88000 is 88 %
// and High, while one unit less stays in the level below. Available memory above the total gives 0
// used, not a negative number. Without MemAvailable the total is still reported, but used and swap
// are both 0, even though this case has 2048 of swap with none free.
INSTANTIATE_TEST_SUITE_P(Pressure, MemoryTest,
    ::testing::Values(
        MemoryCase { "JustBelowElevated", memInfo(100000, 28001), 71999 * 1024, 100000 * 1024, 0, "Normal" },
        MemoryCase { "ExactlyElevated", memInfo(100000, 28000), 72000 * 1024, 100000 * 1024, 0, "Elevated" },
        MemoryCase { "JustBelowHigh", memInfo(100000, 12001), 87999 * 1024, 100000 * 1024, 0, "Elevated" },
        MemoryCase { "ExactlyHigh", memInfo(100000, 12000), 88000 * 1024, 100000 * 1024, 0, "High" },
        MemoryCase { "CacheIsNotUsed", memInfo(1000, 900, 2048, 1024), 100 * 1024, 1000 * 1024, 1024 * 1024, "Normal" },
        MemoryCase { "AvailableAboveTotal", memInfo(1000, 2000), 0, 1000 * 1024, 0, "Normal" },
        MemoryCase { "NoPhysicalMemory", memInfo(0, 0), 0, 0, 0, "Normal" },
        MemoryCase { "NoAvailableFigure", memInfo(1000, std::nullopt, 2048, 0), 0, 1000 * 1024, 0, "Unknown" },
        MemoryCase { "Unreadable", std::nullopt, 0, 0, 0, "Unknown" }),
    [](const auto& info) { return std::string(info.param.name); });

// One folder below power_supply, with the files to write in it as pairs of file name and content.
struct Supply {
    QString name;
    QList<std::pair<QString, QByteArray>> files;
};

// percent is a share from 0 to 1, in spite of its name. Both results are nullopt when there is no
// battery that powers the machine.
struct BatteryCase {
    const char* name;
    QList<Supply> supplies;
    std::optional<double> percent;
    std::optional<bool> charging;
};

class BatteryTest : public ::testing::TestWithParam<BatteryCase> { };

TEST_P(BatteryTest, FirstBatteryAndExternalPower)
{
    MetricsFixtureTree tree;
    // Creates the folder even for the case without supplies, so that case tests an empty folder
    // and not an absent one.
    tree.write("sys/class/power_supply/.keep", "");
    for (const Supply& supply : GetParam().supplies) {
        for (const auto& [file, content] : supply.files)
            tree.write("sys/class/power_supply/" + supply.name + '/' + file, content + '\n');
    }
    const SystemSample sample = SystemMetricsSampler(tree.environment()).sample();
    // value_or turns an absent percentage into -1, so the comparison fails with a message instead
    // of reading an empty optional.
    if (GetParam().percent)
        EXPECT_DOUBLE_EQ(sample.batteryPercent.value_or(-1), *GetParam().percent);
    else
        EXPECT_EQ(sample.batteryPercent, std::nullopt);
    EXPECT_EQ(sample.isCharging, GetParam().charging);
}

const Supply mainsOnline { "AC", { { "type", "Mains" }, { "online", "1" } } };
const Supply mainsOffline { "AC", { { "type", "Mains" }, { "online", "0" } } };

// A mains adapter outranks the battery's own status: online gives true although the battery says
// Discharging, and offline gives false although it says Charging. With no adapter the status
// decides, where Full and Not charging count as external power and a missing status does not. A
// maximum that is absent or zero leaves the percentage out but keeps the charging state. BAT0 is
// written second in the last case and still chosen, so its 10 gives 0.1.
INSTANTIATE_TEST_SUITE_P(PowerSupplies, BatteryTest,
    ::testing::Values(
        BatteryCase { "NoSupplies", {}, std::nullopt, std::nullopt },
        BatteryCase { "DesktopOnMains", { mainsOnline }, std::nullopt, std::nullopt },
        BatteryCase { "EnergyOnMains",
            { mainsOnline, { "BAT0", { { "type", "Battery" }, { "energy_now", "30000000" }, { "energy_full", "40000000" }, { "status", "Discharging" } } } },
            0.75, true },
        BatteryCase { "EnergyOnBattery",
            { mainsOffline, { "BAT0", { { "type", "Battery" }, { "energy_now", "30000000" }, { "energy_full", "40000000" }, { "status", "Charging" } } } },
            0.75, false },
        BatteryCase { "ChargePair", { { "BAT1", { { "type", "Battery" }, { "charge_now", "2000" }, { "charge_full", "4000" } } } }, 0.5, false },
        BatteryCase { "CapacityOnly", { { "BAT0", { { "type", "Battery" }, { "capacity", "42" }, { "status", "Full" } } } }, 0.42, true },
        BatteryCase { "NoMaximum", { { "BAT0", { { "type", "Battery" }, { "energy_now", "5000" }, { "status", "Discharging" } } } }, std::nullopt, false },
        BatteryCase { "MaximumZero", { { "BAT0", { { "type", "Battery" }, { "energy_now", "5000" }, { "energy_full", "0" }, { "status", "Charging" } } } }, std::nullopt, true },
        BatteryCase { "NoStatusNoAdapter", { { "BAT0", { { "type", "Battery" }, { "capacity", "80" } } } }, 0.8, false },
        BatteryCase { "NotChargingOnMains", { { "BAT0", { { "type", "Battery" }, { "capacity", "80" }, { "status", "Not charging" } } } }, 0.8, true },
        BatteryCase { "MouseBatteryIsNoPowerSource",
            { { "hidpp_battery_0", { { "type", "Battery" }, { "scope", "Device" }, { "capacity", "50" } } } }, std::nullopt, std::nullopt },
        BatteryCase { "FirstBatteryByName",
            { { "BAT1", { { "type", "Battery" }, { "capacity", "90" } } }, { "BAT0", { { "type", "Battery" }, { "capacity", "10" } } } },
            0.1, false }),
    [](const auto& info) { return std::string(info.param.name); });

// disabled comes last and defaults to false, so rows can leave it out.
struct Zone {
    QByteArray temperature; // empty: unreadable
    QList<std::pair<QByteArray, QByteArray>> trips; // type, temperature
    bool disabled = false;
};

struct ThermalCase {
    const char* name;
    QList<Zone> zones;
    ThermalLevel level;
};

class ThermalTest : public ::testing::TestWithParam<ThermalCase> { };

TEST_P(ThermalTest, WorstZoneByItsTripPoints)
{
    MetricsFixtureTree tree;
    // A cooling device shares the folder with the zones and must not be taken for one; NoZones
    // expects unknown although this entry is there.
    tree.write("sys/class/thermal/cooling_device0/type", "Fan\n");
    int index = 0;
    for (const Zone& zone : GetParam().zones) {
        const QString base = QStringLiteral("sys/class/thermal/thermal_zone%1/").arg(index++);
        tree.write(base + "type", "acpitz\n");
        if (!zone.temperature.isEmpty())
            tree.write(base + "temp", zone.temperature + '\n');
        // The mode file is written only for a disabled zone, so the other cases also show that a
        // zone without one is in use.
        if (zone.disabled)
            tree.write(base + "mode", "disabled\n");
        // The index in the file names is what ties a trip point's type to its temperature, so both
        // files are written with the same one.
        for (int trip = 0; trip < zone.trips.size(); ++trip) {
            tree.write(base + QStringLiteral("trip_point_%1_type").arg(trip), zone.trips[trip].first + '\n');
            tree.write(base + QStringLiteral("trip_point_%1_temp").arg(trip), zone.trips[trip].second + '\n');
        }
    }
    EXPECT_EQ(SystemMetricsSampler(tree.environment()).sample().thermalLevel, GetParam().level);
}

// Temperatures are in thousandths of a degree Celsius, so passive cooling starts at 90 degrees.
const QList<std::pair<QByteArray, QByteArray>> laptopTrips {
    { "critical", "105000" }, { "hot", "100000" }, { "passive", "90000" }, { "active", "70000" },
};

// Reaching a trip point is enough: 70000 equals the active one and gives fair. Passing passive
// gives serious, and hot and critical both give critical. In WorstZoneWins the zones are fair,
// serious and nominal, so the result is serious wherever that zone stands in the list. The last
// case reads 40000, above both of its trip points, which must be ignored because they are not
// above zero.
INSTANTIATE_TEST_SUITE_P(Zones, ThermalTest,
    ::testing::Values(
        ThermalCase { "NoZones", {}, ThermalLevel::unknown },
        ThermalCase { "NoReadableTemperature", { { "", laptopTrips } }, ThermalLevel::unknown },
        ThermalCase { "NoTripPoints", { { "95000", {} } }, ThermalLevel::nominal },
        ThermalCase { "BelowEveryTrip", { { "45000", laptopTrips } }, ThermalLevel::nominal },
        ThermalCase { "FanStage", { { "70000", laptopTrips } }, ThermalLevel::fair },
        ThermalCase { "Throttling", { { "91000", laptopTrips } }, ThermalLevel::serious },
        ThermalCase { "Hot", { { "100000", laptopTrips } }, ThermalLevel::critical },
        ThermalCase { "Critical", { { "120000", laptopTrips } }, ThermalLevel::critical },
        ThermalCase { "WorstZoneWins", { { "72000", laptopTrips }, { "95000", laptopTrips }, { "30000", laptopTrips } }, ThermalLevel::serious },
        ThermalCase { "DisabledZoneIgnored", { { "120000", laptopTrips, true }, { "30000", laptopTrips } }, ThermalLevel::nominal },
        ThermalCase { "UnusedTripAtZero", { { "40000", { { "passive", "0" }, { "critical", "-273200" } } } }, ThermalLevel::nominal }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThermalLevelTest, StatesAndNames)
{
    // Numbers outside 0 to 3, on either side, give unknown. The names are then checked by turning
    // each level into its name and back, unknown included.
    const std::pair<int, ThermalLevel> states[] = {
        { 0, ThermalLevel::nominal }, { 1, ThermalLevel::fair }, { 2, ThermalLevel::serious },
        { 3, ThermalLevel::critical }, { 4, ThermalLevel::unknown }, { -1, ThermalLevel::unknown },
    };
    for (const auto& [state, level] : states) {
        EXPECT_EQ(thermalLevelFromState(state), level) << state;
        EXPECT_EQ(thermalLevelFromName(thermalLevelName(level)), level);
    }
    // Names must match in case. "hot" is a kind of trip point and not a level, so it is refused as
    // well.
    EXPECT_EQ(thermalLevelFromName(QStringLiteral("Nominal")), std::nullopt);
    EXPECT_EQ(thermalLevelFromName(QStringLiteral("hot")), std::nullopt);
}

// Gives every field a value that survives exact comparison: 0.375, 0.8125 and the quarter second
// can be held exactly in a double. The memory sizes exceed 32 bits, which would expose a narrowing
// conversion. isCharging is false and the upload rate 0, so a writer that skipped such values
// would be caught.
SystemSample fullSample()
{
    SystemSample sample;
    sample.timestamp = QDateTime(QDate(2024, 5, 1), QTime(12, 30, 15, 250), Qt::UTC);
    sample.cpuUsedFraction = 0.375;
    sample.memoryUsedBytes = 12'345'678'912;
    sample.memoryTotalBytes = 34'359'738'368;
    sample.swapUsedBytes = 1 << 20;
    sample.memoryPressure = QStringLiteral("Elevated");
    sample.batteryPercent = 0.8125;
    sample.isCharging = false;
    sample.thermalLevel = ThermalLevel::serious;
    sample.networkDownBytesPerSecond = 1500;
    sample.networkUpBytesPerSecond = 0;
    return sample;
}

TEST(SystemSampleJsonTest, RoundTripsWithAndWithoutBattery)
{
    SystemSample withoutBattery = fullSample();
    withoutBattery.batteryPercent.reset();
    withoutBattery.isCharging.reset();
    for (const SystemSample& sample : { fullSample(), withoutBattery }) {
        const QJsonObject json = sample.toJson();
        // Absent battery values must leave their keys out, not write them as null.
        EXPECT_EQ(json.contains("batteryPercent"), sample.batteryPercent.has_value());
        EXPECT_EQ(json.contains("isCharging"), sample.isCharging.has_value());
        EXPECT_EQ(json.value("thermalLevel").toString(), thermalLevelName(sample.thermalLevel));
        // Through text, as a caller would store it.
        const QJsonValue reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        EXPECT_EQ(SystemSample::fromJson(reread), sample);
    }
    const QStringList keys = fullSample().toJson().keys();
    EXPECT_EQ(keys.size(), 11);
    // From the start of 2001 to 1 May 2024 are 8521 days, or 736,214,400 seconds. 12:30:15.25 adds
    // 45,015.25, which gives the expected number.
    EXPECT_EQ(fullSample().toJson().value("timestamp").toDouble(), 736'259'415.25) << "seconds since 2001";
}

TEST(SystemSampleJsonTest, RefusesMalformedSamples)
{
    const QJsonObject good = fullSample().toJson();
    // Removes one key at a time, so a field that was read without checking for its presence shows
    // up by name. Only the two battery fields may be absent.
    for (const QString& key : good.keys()) {
        QJsonObject json = good;
        json.remove(key);
        const bool optional = key == "batteryPercent" || key == "isCharging";
        EXPECT_EQ(SystemSample::fromJson(json).has_value(), optional) << qPrintable(key);
    }
    // Values of the wrong type must be refused and not converted: 1 is no boolean, 1.5 is no byte
    // count, and a date written as text is no timestamp. This holds for the optional fields too,
    // where a wrong value is not treated as an absent one.
    const std::pair<const char*, QJsonValue> wrong[] = {
        { "thermalLevel", "warm" },
        { "thermalLevel", 2 },
        { "batteryPercent", "full" },
        { "isCharging", 1 },
        { "memoryUsedBytes", 1.5 },
        { "memoryPressure", QJsonValue::Null },
        { "timestamp", "2024-05-01T12:00:00Z" },
    };
    for (const auto& [key, value] : wrong) {
        QJsonObject json = good;
        json.insert(key, value);
        EXPECT_FALSE(SystemSample::fromJson(json)) << key;
    }
    // For the two optional fields null means the same as no key, whereas the null memoryPressure
    // above is refused.
    QJsonObject nulls = good;
    nulls.insert("batteryPercent", QJsonValue::Null);
    nulls.insert("isCharging", QJsonValue::Null);
    ASSERT_TRUE(SystemSample::fromJson(nulls));
    EXPECT_EQ(SystemSample::fromJson(nulls)->batteryPercent, std::nullopt);
    EXPECT_FALSE(SystemSample::fromJson(QJsonValue(QJsonArray())));
}

TEST(SystemMetricsSamplerTest, StreamSamplesAtOnceSharesReadingsAndStopsWhenDestroyed)
{
    MetricsFixtureTree tree;
    tree.write("proc/stat", "cpu  100 0 0 900\n");
    SystemMetricsSampler sampler(tree.environment());
    QObject receiver;
    QList<SystemSample> received;
    // The callback appends to a list of this test, so the stream has to be gone before received
    // is; declaring it later ensures that even when an assertion returns early.
    auto stream = sampler.stream(10s, &receiver, [&](const SystemSample& sample) { received.append(sample); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000)) << "the first sample comes without a wait";
    EXPECT_EQ(received.first().cpuUsedFraction, 0);

    QElapsedTimer timer;
    timer.start();
    // The stream is in its ten second pause by now. Finishing in less than five shows that
    // destruction interrupts the pause and doesn't sit it out.
    stream.reset();
    EXPECT_LT(timer.elapsed(), 5000) << "destroying the stream ends its pause";
    // Runs the event loop once more, so that a sample still queued for the receiver would arrive
    // and spoil the count below.
    QTest::qWait(20);
    EXPECT_EQ(received.size(), 1);

    // The stream's sample is the previous reading of the next direct call.
    tree.write("proc/stat", "cpu  150 0 0 950\n");
    // 50 busy ticks of 100 since the stream's reading. Without a shared reading this would be the
    // sampler's first sample and give 0.
    EXPECT_DOUBLE_EQ(sampler.sample().cpuUsedFraction, 0.5);
}

TEST(SystemMetricsSamplerTest, RealMachine)
{
    SystemMetricsSampler sampler;
    const SystemSample first = sampler.sample();
    // Lets the clock move on, so that the two timestamps differ.
    QTest::qWait(50);
    const SystemSample second = sampler.sample();
    EXPECT_GT(second.timestamp, first.timestamp);
    EXPECT_GT(second.memoryTotalBytes, 0);
    EXPECT_GT(second.memoryUsedBytes, 0);
    EXPECT_LE(second.memoryUsedBytes, second.memoryTotalBytes);
    // "Unknown" is left out on purpose, so this also requires that the machine reports its
    // available memory.
    EXPECT_TRUE(QStringList({ "Normal", "Elevated", "High" }).contains(second.memoryPressure)) << qPrintable(second.memoryPressure);
    EXPECT_GE(second.cpuUsedFraction, 0);
    EXPECT_LE(second.cpuUsedFraction, 1);
    EXPECT_GE(second.networkDownBytesPerSecond, 0);
    EXPECT_GE(second.networkUpBytesPerSecond, 0);
}

} // namespace
