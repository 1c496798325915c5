// The device snapshot the launcher reads each time it opens, with every service present: a real
// PulseAudio daemon with null outputs and inputs, and BlueZ, NetworkManager and UPower mocked on a
// private bus (python3-dbusmock). Then, when bench_ShortcutToPanelBench is built beside this one
// and an X display is there, the shortcut-to-focused-panel time of the real program with these
// services (so with its device rows) beside the time without any of them, and their ratio.

#include "Platform/Devices/BlueZBluetooth.h"
#include "Platform/Devices/DeviceState.h"
#include "Platform/Devices/LocalAddress.h"
#include "Platform/Devices/NetworkManagerNetwork.h"
#include "Platform/Devices/PulseAudioDevices.h"
#include "Platform/Devices/UPowerBattery.h"

#include "support/PrivateDBus.h"
#include "support/TestSoundServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <memory>

namespace {

// Each round runs the other benchmark twice, once per environment, so three rounds are six runs.
// The count is odd so that the median below is a middle value that was really measured.
constexpr int shortcutRounds = 3;

struct Services {
    TestSoundServer sound { { { "speakers", "Speakers" }, { "headset_out", "USB Headset" }, { "hdmi", "HDMI Display" } },
        { { "mic", "Built-in Microphone" }, { "headset_in", "USB Headset" } } };
    PrivateDBus bus;
    DeviceServices devices;
    QString failure;

    // Sends one blocking method call over the private bus. On failure it stores the method name
    // and error text in failure, so callers need only return false. The answer is the first reply
    // argument as a string, and is empty when the reply has none.
    bool call(const QString& service, const QString& path, const QString& interface, const QString& method,
        const QVariantList& arguments, QString* answer = nullptr)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.connection().call(message);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            failure = method + QStringLiteral(": ") + reply.errorMessage();
            return false;
        }
        if (answer)
            *answer = reply.arguments().value(0).toString();
        return true;
    }

    // Starts the mocks, fills them through call(), then connects the device objects and checks one
    // snapshot. It stops at the first step that fails, with the reason in failure.
    bool start()
    {
        if (!sound.isRunning() || !bus.isRunning()) {
            failure = QStringLiteral("pulseaudio or dbus-daemon could not be started");
            return false;
        }
        const QString bluez = QStringLiteral("org.bluez");
        const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
        const QString upower = QStringLiteral("org.freedesktop.UPower");
        if (!bus.startMock({ "-t", "bluez5" }, bluez) || !bus.startMock({ "-t", "networkmanager" }, nm)
            || !bus.startMock({ "-t", "upower" }, upower)) {
            failure = QStringLiteral("python3-dbusmock could not start its services");
            return false;
        }
        const QString bluezMock = QStringLiteral("org.bluez.Mock");
        if (!call(bluez, "/", bluezMock, "AddAdapter", { "hci0", "computer" }))
            return false;
        for (const auto& [address, name] : { std::pair { "AA:BB:CC:DD:EE:01", "AirPods Pro" }, { "AA:BB:CC:DD:EE:02", "MX Keys Keyboard" } }) {
            // A device is paired by the address it was just added under, so the || keeps AddDevice
            // first and skips PairDevice when adding fails.
            if (!call(bluez, "/", bluezMock, "AddDevice", { "hci0", address, name })
                || !call(bluez, "/", bluezMock, "PairDevice", { "hci0", address, 0x240404 }))
                return false;
        }
        const QString mock = QStringLiteral("org.freedesktop.DBus.Mock");
        const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
        QString device;
        // The reply is the new device's object path, which the access points and connections below
        // are attached to.
        if (!call(nm, nmPath, mock, "AddWiFiDevice", { "wlan0", "wlp2s0", 100 }, &device))
            return false;
        int n = 0;
        for (const char* ssid : { "Home", "Office", "Pixel 7" }) {
            // The counter keeps names and hardware addresses distinct: "Home" gets ap0 and an
            // address ending in :00, "Pixel 7" gets ap2 and :02. The uint and uchar wrappers
            // matter because Qt derives the D-Bus type of each argument from the type held in its
            // QVariant.
            if (!call(nm, nmPath, mock, "AddAccessPoint",
                    { device, QString("ap%1").arg(n), ssid, QString("00:11:22:33:44:%1").arg(n, 2, 10, QChar('0')), uint(2),
                        uint(2437), uint(54000), QVariant::fromValue(uchar(80)), uint(0) })
                || !call(nm, nmPath, mock, "AddWiFiConnection", { device, QString("conn%1").arg(n), ssid, "" }))
                return false;
            ++n;
        }
        if (!call(upower, "/org/freedesktop/UPower", mock, "SetupDisplayDevice",
                { uint(2), uint(2), 85.0, 40.0, 50.0, 10.0, qlonglong(15000), qlonglong(0), true, "battery-good", uint(1) }))
            return false;

        devices.audio = std::make_shared<PulseAudioDevices>(sound.address());
        devices.bluetooth = std::make_shared<BlueZBluetooth>(bus.connection());
        devices.network = std::make_shared<NetworkManagerNetwork>(bus.connection());
        devices.battery = std::make_shared<UPowerBattery>(bus.connection());
        devices.localIP = &LocalAddress::current;
        const DeviceState state = DeviceState::read(devices);
        // Checked against what was set up above: 3 outputs and 2 inputs make 5 audio devices, with
        // 2 Bluetooth devices and 3 networks. Without this check, a partial snapshot would be
        // timed as if it were complete.
        if (!state.hasSound || state.audioDevices.size() != 5 || !state.bluetoothAccess || state.bluetoothDevices.size() != 2
            || state.knownNetworks.size() != 3 || !state.battery) {
            failure = QStringLiteral("the snapshot misses a service");
            return false;
        }
        return true;
    }
};

Services& services()
{
    // Both statics are initialised once, on the first call, and s before started. The result of
    // start() is dropped because callers look at failure instead.
    static Services s;
    static const bool started = s.start();
    (void)started;
    return s;
}

void BM_DeviceSnapshotRead(benchmark::State& state)
{
    // The first call does the slow setup here, outside the timed loop. Later repetitions reuse the
    // same services.
    Services& s = services();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DeviceState::read(s.devices));
}

// 20 repetitions of 10 reads give 200 timed reads, and only their aggregates, such as mean and
// median, are reported.
BENCHMARK(BM_DeviceSnapshotRead)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(20)->ReportAggregatesOnly(true);

// The median of the shortcut benchmark run with this environment, in milliseconds; none when it
// could not run.
std::optional<double> shortcutMedian(const QProcessEnvironment& environment)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_ShortcutToPanelBench");
    if (!QFileInfo(program).isExecutable() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(program, { QStringLiteral("--benchmark_format=json") });
    // Waits up to five minutes. A run still going then is killed when the QProcess is destroyed on
    // return.
    if (!run.waitForFinished(300000))
        return std::nullopt;
    const QByteArray output = run.readAllStandardOutput();
    // Drops whatever follows the last closing brace, as the parser rejects trailing text. Without
    // a brace, lastIndexOf gives -1, the input becomes empty and no entry is found.
    const QJsonObject json = QJsonDocument::fromJson(output.left(output.lastIndexOf('}') + 1)).object();
    for (const QJsonValue& entry : json.value(QStringLiteral("benchmarks")).toArray()) {
        const QJsonObject result = entry.toObject();
        // The first error-free median row is taken. Its time is returned as reported, with no unit
        // conversion.
        if (result.value(QStringLiteral("aggregate_name")).toString() == QLatin1String("median")
            && !result.value(QStringLiteral("error_occurred")).toBool())
            return result.value(QStringLiteral("real_time")).toDouble();
    }
    return std::nullopt;
}

void printShortcutComparison()
{
    Services& s = services();
    // The launcher is not run when the services failed to start, since there would be no device
    // rows to measure.
    if (!s.failure.isEmpty())
        return;
    QProcessEnvironment with = QProcessEnvironment::systemEnvironment();
    with.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(s.sound.address()));
    with.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), s.bus.address());
    QProcessEnvironment without = QProcessEnvironment::systemEnvironment();
    // Paths that do not exist make the connections fail. Merely unsetting the variables would let
    // the launcher fall back to the machine's own services.
    without.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/vantrel-bench/native"));
    without.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vantrel-bench/bus"));
    // Taken in turns, so a change in the machine's load falls on both alike.
    std::vector<double> withRows;
    std::vector<double> withoutRows;
    for (int round = 0; round < shortcutRounds; ++round) {
        const std::optional<double> a = shortcutMedian(without);
        const std::optional<double> b = shortcutMedian(with);
        // One missing result ends the whole comparison, so both lists always have the same length.
        if (!a || !b) {
            std::printf("Shortcut to focused panel: not measured (needs bench_ShortcutToPanelBench and an X display)\n");
            return;
        }
        withoutRows.push_back(*a);
        withRows.push_back(*b);
    }
    // Takes a copy, so sorting leaves the caller's list as it was. Three values give index 1, the
    // middle one; the list must not be empty.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double with_ = median(withRows);
    const double without_ = median(withoutRows);
    // A ratio above 1 means the device rows cost time: 30 ms with them and 24 ms without gives
    // 1.250.
    std::printf("Shortcut to focused panel (median of %d runs of 50 presses): %.2f ms with device rows, %.2f ms without; "
                "ratio %.3f\n",
        shortcutRounds, with_, without_, with_ / without_);
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before printShortcutComparison(), which finds the other benchmark through
    // applicationDirPath().
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printShortcutComparison();
    benchmark::Shutdown();
    return 0;
}
