/*
 * Exercises DeviceCommands, which reads device services into a snapshot, builds launcher rows from
 * it and carries out changes in the background. Fakes stand in for Bluetooth, Wi-Fi and system
 * actions, while the sound tests talk to a real private sound server. A test adjusts services,
 * calls make() to create the object and connect it to the model, and calls readState() to fill the
 * snapshot before it looks up or performs rows. Results of an action show in three places: the
 * toast, the rows built afterwards, and the fake or server once waitForWork() returns.
 */
#include "VantrelLauncher/Commands/DeviceCommands.h"

#include "LauncherCore/Launcher/LauncherTestSupport.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "Platform/Devices/BlueZBluetooth.h"
#include "Platform/Devices/NetworkManagerNetwork.h"
#include "Platform/Devices/PublicAddress.h"
#include "Platform/Devices/PulseAudioDevices.h"
#include "Platform/Devices/UPowerBattery.h"
#include "Platform/System/SystemActions.h"
#include "support/FakeDesktopProgram.h"
#include "support/PrivateDBus.h"
#include "support/TestSoundServer.h"

#include <QDir>
#include <QSettings>

#include <future>

namespace {

// Keep-awake and dark mode as the rows ask for them; whether keep-awake can start is set by the test.
class FakeSystemActions final : public SystemActions {
public:
    // All operations are available here, so rows that turn out unavailable in these tests are so
    // for other reasons, such as a missing device service or darkModeAvailable.
    bool isAvailable(SystemOperation) const override { return true; }
    void perform(SystemOperation, Completion done) override
    {
        if (done)
            done({});
    }
    bool isKeepingAwake() const override { return awake; }
    void setKeepAwake(bool on, Completion done) override
    {
        // Only switching on can be refused. The refusal leaves awake untouched, so a row built
        // afterwards still shows the true state. Unlike the other methods this one calls done
        // unconditionally, so callers must pass a completion.
        if (on && refuseKeepAwake) {
            done(std::unexpected(*refuseKeepAwake));
            return;
        }
        awake = on;
        done({});
    }
    bool isDarkModeAvailable() const override { return darkModeAvailable; }
    std::optional<bool> readDarkMode() const override { return dark; }
    void setDarkMode(bool value, Completion done) override
    {
        dark = value;
        if (done)
            done({});
    }

    bool awake = false;
    // Stays in force until a test replaces it; the error is copied into each refused attempt.
    std::optional<SystemActionError> refuseKeepAwake;
    bool darkModeAvailable = true;
    bool dark = false;
};

class FakeBluetooth final : public Bluetooth {
public:
    State read() override { return state; }
    // Records the request as "power 1" or "power 0" and leaves state as it is, so a later read
    // still reports the old power.
    bool setPower(bool on) override
    {
        calls << QString("power %1").arg(on);
        return true;
    }
    bool toggleConnection(const QString& address) override
    {
        // Waits before recording, so calls stays empty for as long as a test holds the connect
        // back.
        if (slow)
            slow->wait();
        calls << "toggle " + address;
        // One address is set aside to fail, which lets a test provoke the failure toast without a
        // second fake.
        return address != "00:00:00:00:00:00";
    }

    State state;
    QStringList calls;
    // Holds a connect until the test lets it finish.
    std::optional<std::shared_future<void>> slow;
};

class FakeNetwork final : public Network {
public:
    WifiState readWifi() override { return state; }
    // As with the Bluetooth fake, requests are recorded but don't alter what readWifi() reports.
    bool setWifiOn(bool on) override
    {
        calls << QString("wifi %1").arg(on);
        return true;
    }
    bool join(const QString& name) override
    {
        calls << "join " + name;
        return true;
    }

    WifiState state;
    QStringList calls;
};

class DeviceCommandsTest : public LauncherFixture {
protected:
    // Prepares the services but does not create the DeviceCommands, so that a test can still swap
    // or remove a service before it calls make().
    void SetUp() override
    {
        makeModel();
        services.system = &system;
        // The fixture and the services share ownership, so a test can inspect the same fake that
        // DeviceCommands uses.
        services.devices.bluetooth = bluetooth;
        services.devices.network = network;
        services.devices.localIP = [] { return std::optional<QString>("192.168.1.20"); };
    }

    // Must run before any other helper, because they all go through commands. Services changed
    // after this call are not a way to configure the object; set them first.
    DeviceCommands& make()
    {
        commands = std::make_unique<DeviceCommands>(*model, services);
        // Connects the model as well, so that rows can also be reached through a query and a
        // refresh requested by the model ends up in readState().
        model->setCommandItems([this] { return commands->deviceCommands(); });
        model->setVolumeItem([this](const QString& query) { return commands->volumeItem(query); });
        model->setDeviceStateReader([this](std::function<void()> done) { commands->readState(std::move(done)); });
        return *commands;
    }

    // Reads the snapshot as an opening of the panel does and waits for it.
    void readState()
    {
        // The completion is delivered through the event loop, which qWaitFor keeps running for up
        // to ten seconds.
        bool done = false;
        commands->readState([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    // Builds the rows anew on each call, so the result reflects the snapshot at that moment,
    // including changes an action has just made.
    std::optional<ResultItem> find(const QString& id) const
    {
        for (const ResultItem& item : commands->deviceCommands())
            if (item.id == id)
                return item;
        return std::nullopt;
    }

    QStringList ids() const
    {
        QStringList result;
        for (const ResultItem& item : commands->deviceCommands())
            result << item.id;
        return result;
    }

    // Performs an action of the row as it stands now. A missing row is reported, and the guard
    // then avoids reading an empty optional or an index past the end.
    ActionOutcome perform(const QString& id, int index = 0)
    {
        const auto item = find(id);
        EXPECT_TRUE(item) << id.toStdString();
        if (!item || item->actions.size() <= index)
            return ActionOutcome::stay();
        return item->actions[index].perform();
    }

    QString toastAfterWork()
    {
        // Background work has to finish first; its result is then handed back through the event
        // loop, so events are processed before the toast is read. No toast gives an empty string.
        commands->waitForWork();
        QTest::qWait(20);
        QCoreApplication::processEvents();
        return model->toast().value_or(QString());
    }

    FakeSystemActions system;
    std::shared_ptr<FakeBluetooth> bluetooth = std::make_shared<FakeBluetooth>();
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    DeviceCommands::Services services;
    // Declared last and therefore destroyed first, while the system object and the services it was
    // given still exist.
    std::unique_ptr<DeviceCommands> commands;
};

// A sound server with two outputs and two inputs, the headset present in both directions.
class DeviceCommandsSoundTest : public DeviceCommandsTest {
protected:
    // Each pair is the server's internal name and the description. The pactl calls use the first,
    // the rows show the second, and the headset has the same description in both directions.
    DeviceCommandsSoundTest()
        : server({ { "speakers", "Speakers" }, { "headset_out", "USB Headset" } },
              { { "mic", "Built-in Microphone" }, { "headset_in", "USB Headset" } })
    {
    }

    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a server that never started.
        ASSERT_TRUE(server.isRunning()) << "pulseaudio could not be started";
        DeviceCommandsTest::SetUp();
        // The defaults are set before readState(), so the first snapshot already knows which
        // devices are in use.
        server.pactl({ "set-default-sink", "speakers" });
        server.pactl({ "set-default-source", "mic" });
        // The audio service has to be in place between the base SetUp and make().
        services.devices.audio = std::make_shared<PulseAudioDevices>(server.address());
        make();
        readState();
    }

    TestSoundServer server;
};

} // namespace

// Surrounding blanks and letter case are ignored, but the query must be exactly "vol" or "volume",
// a space and a number with an optional percent sign.
TEST(DeviceCommandTablesTest, VolumeQueries)
{
    // Up to three digits are read and then capped, so 150 becomes 100, while 1000 has four digits
    // and is no volume query at all. A blank before the percent sign, a minus, or the letter O in
    // "4O" is rejected as well.
    const std::vector<std::pair<const char*, std::optional<int>>> cases {
        { "Vol 40", 40 },
        { "  VOLUME 40%\t", 40 },
        { "volume 150%", 100 },
        { "volume 0", 0 },
        { "vol   7", 7 },
        { "vol40", std::nullopt },
        { "volume 1000", std::nullopt },
        { "volume 40 %", std::nullopt },
        { "volume", std::nullopt },
        { "volume -5", std::nullopt },
        { "volume 4O", std::nullopt },
        { "set volume 40", std::nullopt },
    };
    for (const auto& [query, level] : cases)
        EXPECT_EQ(DeviceCommands::volumeLevel(query), level) << query;
}

TEST(DeviceCommandTablesTest, BluetoothSymbolsAndHotspots)
{
    // The order of the name checks matters: "AirPods Pro" and "AirPods Max" must be recognised
    // before the general "AirPods". A name that matches nothing, like "Car Audio", gets the plain
    // radio waves.
    const std::vector<std::pair<const char*, const char*>> symbols {
        { "Bose QC Headphones", "headphones" },
        { "Magic Keyboard with Touch ID", "keyboard" },
        { "AirPods Pro", "airpodspro" },
        { "AirPods Max", "airpodsmax" },
        { "Ana's AirPods", "airpods" },
        { "MX Master Mouse", "computermouse" },
        { "Magic Trackpad", "rectangle.and.hand.point.up.left" },
        { "Galaxy Buds2", "headphones" },
        { "Beats Flex", "headphones" },
        { "Car Audio", "dot.radiowaves.left.and.right" },
    };
    for (const auto& [name, symbol] : symbols)
        EXPECT_EQ(DeviceCommands::bluetoothSymbol(name), symbol) << name;

    // Hotspots are guessed from the name alone, by parts of words and without regard to case. So
    // "pixelated-cafe" counts as one, while "Office" becomes one just with "Hotspot" added.
    const std::vector<std::pair<const char*, bool>> hotspots {
        { "Pixel 7", true }, { "Ana's iPhone", true }, { "Galaxy S23", true }, { "Office Hotspot", true },
        { "Home", false }, { "pixelated-cafe", true }, { "Office", false },
    };
    for (const auto& [name, hotspot] : hotspots)
        EXPECT_EQ(DeviceCommands::isHotspot(name), hotspot) << name;
}

TEST(DeviceCommandTablesTest, HexOfPickedColours)
{
    // Half of full scale comes out as 128, hex 80, not 127.
    EXPECT_EQ(DeviceCommands::hex(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), "#FF8000");
    // 18, 52 and 86 are hex 12, 34 and 56. The black below, given in HSV, shows that the colour is
    // converted to RGB and that zeros are padded to two digits.
    EXPECT_EQ(DeviceCommands::hex(QColor(18, 52, 86)), "#123456");
    EXPECT_EQ(DeviceCommands::hex(QColor::fromHsv(0, 0, 0)), "#000000");
}

// A switch may be on, off or unknown. An unknown state gets a neutral title without subtitle or
// accessory, and its action turns the device on.
TEST_F(DeviceCommandsTest, ToggleBuilderInItsThreeStates)
{
    make();
    struct Case {
        std::optional<bool> state;
        const char* title;
        std::optional<QString> subtitle;
        std::optional<QString> accessory;
        const char* action;
        // The value that the action must hand to the callback, which is the opposite of the known
        // state, or true when the state is unknown.
        bool sets;
        const char* toast;
    };
    const Case cases[] {
        { true, "Turn Wi-Fi Off", QString("Wi-Fi is on"), QString("On"), "Turn Off", false, "Wi-Fi off" },
        { false, "Turn Wi-Fi On", QString("Wi-Fi is off"), QString("Off"), "Turn On", true, "Wi-Fi on" },
        { std::nullopt, "Toggle Wi-Fi", std::nullopt, std::nullopt, "Turn On", true, "Wi-Fi on" },
    };
    for (const Case& c : cases) {
        // Starts empty for each case, so a callback that is never called can't pass for one called
        // with false.
        std::optional<bool> set;
        const ResultItem item = commands->toggle("dev.wifi", "Wi-Fi", "wifi", "blue", c.state, { "wireless" },
            [&](bool value) { set = value; });
        EXPECT_EQ(item.title, c.title);
        EXPECT_EQ(item.subtitle, c.subtitle) << c.title;
        EXPECT_EQ(item.accessory, c.accessory) << c.title;
        EXPECT_EQ(item.kind, "Toggle");
        // The label in lower case is put in front of the keywords passed in.
        EXPECT_EQ(item.keywords, QStringList({ "wi-fi", "wireless" }));
        ASSERT_EQ(item.actions.size(), 1);
        EXPECT_EQ(item.actions[0].title, c.action);
        EXPECT_EQ(item.actions[0].shortcut, PanelKeys::returnKey);
        EXPECT_EQ(item.actions[0].perform().kind(), ActionOutcome::stay().kind());
        EXPECT_EQ(set, c.sets) << c.title;
        EXPECT_EQ(model->toast(), c.toast);
    }
    // The snapshot is read again once the switch has had time to happen.
    int reads = 0;
    // Installed after the three switches were performed, because their refreshes are delayed and
    // haven't run yet. It counts calls and never completes.
    model->setDeviceStateReader([&](std::function<void()>) { ++reads; });
    // One step of the test clock makes all three pending refreshes due, one per performed switch.
    clock.advance(DeviceCommands::toggleRefreshDelay);
    EXPECT_EQ(reads, 3);
}

// With nothing behind them, the fixed rows remain in their order, while the Bluetooth, keep-awake
// and per-device rows are absent.
TEST_F(DeviceCommandsTest, WithNoServicesEveryFixedRowKeepsItsPlace)
{
    // Replaces the whole set made in SetUp, including the local address callback, which is why the
    // address row reads "Not connected".
    services.devices = {};
    services.system = nullptr;
    make();
    readState();
    EXPECT_EQ(ids(), QStringList({ "dev.darkmode", "dev.sound", "dev.battery", "dev.wifi", "dev.micmute", "dev.colorpicker",
                         "dev.screenshot", "dev.ip", "dev.desktopicons", "dev.restartfinder", "dev.restartdock" }));
    EXPECT_EQ(find("dev.ip")->subtitle, "Not connected");
    for (const ResultItem& item : commands->deviceCommands()) {
        // The address row is the exception: it has something to say even without a connection, so
        // it stays available.
        if (item.id != "dev.ip") {
            EXPECT_FALSE(item.isAvailable) << item.id.toStdString();
        }
    }
    // A valid volume query still gets an answer, marked unavailable. The text without a space is
    // no volume query and gets none.
    ASSERT_TRUE(commands->volumeItem("vol 40"));
    EXPECT_FALSE(commands->volumeItem("vol 40")->isAvailable);
    EXPECT_FALSE(commands->volumeItem("vol40"));
}

// The launcher's search on a computer where no device service answers: the real clients of the
// sound server, NetworkManager, UPower and BlueZ, on a bus where none of them runs.
TEST_F(DeviceCommandsTest, RowsWhoseServiceIsMissingAreFoundAndSayWhatTheyNeed)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    // An empty folder takes the place of the kernel's power supply folder, so a battery in the
    // computer running the test can't show up.
    const QString noPowerSupplies = home.path() + "/power_supply";
    ASSERT_TRUE(QDir().mkpath(noPowerSupplies));
    // No socket exists at this path, so the sound client fails to connect as it would without a
    // sound server.
    services.devices.audio = std::make_shared<PulseAudioDevices>("unix:/nonexistent/vantrel/native");
    services.devices.network = std::make_shared<NetworkManagerNetwork>(bus.connection());
    services.devices.battery = std::make_shared<UPowerBattery>(bus.connection(), noPowerSupplies);
    services.devices.bluetooth = std::make_shared<BlueZBluetooth>(bus.connection());
    system.darkModeAvailable = false;
    make();
    readState();

    // Shared by the rows for sound, microphone and volume, which all depend on the same server.
    const QString sound = "a sound server (PulseAudio or PipeWire).";
    const struct {
        const char* query;
        const char* id;
        const char* title;
        const char* kind;
        QString toast;
    } cases[] = {
        { "wifi", "dev.wifi", "Toggle Wi-Fi", "Toggle", "Toggle Wi-Fi needs NetworkManager on the system bus." },
        { "dark mode", "dev.darkmode", "Toggle Dark Mode", "Toggle",
            "Toggle Dark Mode needs the desktop's color scheme setting (GNOME, KDE or Xfce)." },
        { "sound", "dev.sound", "Toggle Sound", "Toggle", "Toggle Sound needs " + sound },
        { "microphone", "dev.micmute", "Toggle Microphone Mute", "System", "Toggle Microphone Mute needs " + sound },
        { "battery", "dev.battery", "Battery", "System", "Battery needs a battery reported by UPower or the kernel." },
        { "colour picker", "dev.colorpicker", "Pick Color", "Command", "Pick Color needs an X11 session." },
        { "color", "dev.colorpicker", "Pick Color", "Command", "Pick Color needs an X11 session." },
        { "screenshot", "dev.screenshot", "Screenshot Area to Clipboard", "Command",
            "Screenshot Area to Clipboard needs an X11 session." },
        { "vol 40", "dev.volume", "Set Volume to 40%", "Audio", "Set Volume to 40% needs " + sound },
    };
    for (const auto& c : cases) {
        // Goes through the model's search instead of find(), because a row that can't be found by
        // typing couldn't explain what is missing.
        model->setQuery(c.query);
        std::optional<ResultItem> found;
        for (const ResultItem& item : model->allItems())
            if (item.id == c.id)
                found = item;
        // Fatal, as the checks below dereference the row.
        ASSERT_TRUE(found) << c.query << " finds nothing";
        EXPECT_EQ(found->title, c.title) << c.query;
        EXPECT_EQ(found->kind, c.kind) << c.query;
        EXPECT_EQ(found->subtitle, "Not available on this desktop") << c.query;
        EXPECT_FALSE(found->isAvailable) << c.query;
        platform.log.clear();
        // An unavailable row has a single action that just says what is needed, so the panel stays
        // open and the toast carries the failure symbol.
        ASSERT_EQ(found->actions.size(), 1) << c.query;
        EXPECT_EQ(found->actions.first().perform().kind(), ActionOutcome::stay().kind()) << c.query;
        EXPECT_EQ(model->toast(), c.toast) << c.query;
        EXPECT_TRUE(model->toastIsFailure()) << c.query;
        EXPECT_FALSE(platform.log.contains("close")) << c.query;
    }
    // Bluetooth without its service offers the row that says how to set it up.
    model->setQuery("bluetooth");
    const auto bluetoothRow = find("dev.bluetooth");
    ASSERT_TRUE(bluetoothRow);
    // Bluetooth is handled differently from the cases above: its subtitle tells the user what to
    // start instead of "Not available on this desktop".
    EXPECT_EQ(bluetoothRow->subtitle, "Start the Bluetooth service to toggle it and connect headphones");
}

// With all services answering, the Bluetooth switch, its devices and the saved networks come
// before the fixed rows, and keep-awake appears between battery and Wi-Fi.
TEST_F(DeviceCommandsTest, RowOrderWithEveryService)
{
    // One device is connected and one is merely paired, which covers both wordings of a device
    // row.
    bluetooth->state = { true, true, { { "AirPods Pro", "AA:BB:CC:DD:EE:01", true }, { "MX Keys Keyboard", "AA:BB:CC:DD:EE:02", false } } };
    network->state = { true, false, { "Home", "Pixel 7" } };
    // These callbacks are never called here; being set is all that matters, since they provide
    // what colour picking and screenshots need.
    services.pickColor = [](auto) { };
    services.captureArea = [](auto) { };
    services.writeImage = [](const QImage&) { };
    make();
    readState();
    // 17 rows: five for Bluetooth and Wi-Fi entries, the eleven fixed ones, and keep-awake.
    EXPECT_EQ(ids(), QStringList({ "dev.bluetooth", "bt.AA:BB:CC:DD:EE:01", "bt.AA:BB:CC:DD:EE:02", "wifi.Home", "wifi.Pixel 7",
                         "dev.darkmode", "dev.sound", "dev.battery", "dev.keepawake", "dev.wifi", "dev.micmute",
                         "dev.colorpicker", "dev.screenshot", "dev.ip", "dev.desktopicons", "dev.restartfinder",
                         "dev.restartdock" }));

    const ResultItem connected = *find("bt.AA:BB:CC:DD:EE:01");
    EXPECT_EQ(connected.title, "Disconnect AirPods Pro");
    EXPECT_EQ(connected.subtitle, "Connected");
    EXPECT_EQ(connected.accessory, "On");
    EXPECT_EQ(connected.icon, ItemIcon::symbol("airpodspro", "blue"));
    const ResultItem paired = *find("bt.AA:BB:CC:DD:EE:02");
    EXPECT_EQ(paired.title, "Connect MX Keys Keyboard");
    EXPECT_EQ(paired.subtitle, "Paired");
    // Just the connected device carries "On"; a paired one has no accessory at all.
    EXPECT_FALSE(paired.accessory);

    // The saved network is taken for a phone's hotspot because of its name, which changes both the
    // subtitle and the icon.
    EXPECT_EQ(find("wifi.Pixel 7")->subtitle, "Personal hotspot");
    EXPECT_EQ(find("wifi.Pixel 7")->icon, ItemIcon::symbol("personalhotspot", "blue"));
    EXPECT_EQ(find("wifi.Home")->subtitle, "Saved Wi-Fi network");
    EXPECT_EQ(find("dev.wifi")->title, "Turn Wi-Fi On");
    EXPECT_EQ(find("dev.bluetooth")->title, "Turn Bluetooth Off");
    EXPECT_EQ(find("dev.ip")->subtitle, "Local 192.168.1.20");
    EXPECT_EQ(find("dev.keepawake")->title, "Keep Computer Awake");
    EXPECT_EQ(find("dev.keepawake")->subtitle, "Prevents sleep and screen blanking");
}

// Without access, devices are not offered even though the state lists one. The remaining row leads
// to the permission request and closes the panel.
TEST_F(DeviceCommandsTest, BluetoothWithoutAccessOffersTheSetUpRowOnly)
{
    bluetooth->state = { false, std::nullopt, { { "AirPods", "AA:BB:CC:DD:EE:01", false } } };
    make();
    readState();
    const auto setUp = find("dev.bluetooth");
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->title, "Bluetooth");
    EXPECT_EQ(setUp->kind, "Bluetooth");
    EXPECT_FALSE(find("bt.AA:BB:CC:DD:EE:01"));
    EXPECT_EQ(perform("dev.bluetooth").kind(), ActionOutcome::close().kind());
    EXPECT_EQ(platform.entries("needs permissions").size(), 1);
}

// The toast announces the attempt at once, while the call itself runs in the background and
// reports back only if it fails.
TEST_F(DeviceCommandsTest, ConnectingJoiningAndPowerRunOffTheGuiThreadAndRefresh)
{
    // Bluetooth starts off and Wi-Fi on, so the two switches below must ask for "power 1" and
    // "wifi 0".
    bluetooth->state = { true, false, { { "Car Audio", "00:00:00:00:00:00", false }, { "Buds", "AA:BB:CC:DD:EE:02", false } } };
    network->state = { true, true, { "Home" } };
    make();
    readState();

    EXPECT_EQ(perform("bt.AA:BB:CC:DD:EE:02").kind(), ActionOutcome::stay().kind());
    EXPECT_EQ(model->toast(), "Connecting Buds…");
    // A successful connect leaves the first toast standing; no second message follows.
    EXPECT_EQ(toastAfterWork(), "Connecting Buds…");

    perform("bt.00:00:00:00:00:00");
    // The failure arrives after the work has finished and replaces the "Connecting" toast.
    EXPECT_EQ(toastAfterWork(), "Couldn't connect Car Audio");
    EXPECT_TRUE(model->toastIsFailure());

    perform("wifi.Home");
    EXPECT_EQ(model->toast(), "Joining Home…");
    perform("dev.bluetooth");
    perform("dev.wifi");
    // The recorded calls may be compared just after this, when the requests started above have
    // been carried out.
    commands->waitForWork();
    EXPECT_EQ(bluetooth->calls, QStringList({ "toggle AA:BB:CC:DD:EE:02", "toggle 00:00:00:00:00:00", "power 1" }));
    EXPECT_EQ(network->calls, QStringList({ "join Home", "wifi 0" }));
}

// The row's wording must follow what the system really does, so after a refusal it still offers to
// switch on.
TEST_F(DeviceCommandsTest, KeepAwakeShowsItsRealStateAndReportsAFailedStart)
{
    make();
    readState();
    perform("dev.keepawake");
    EXPECT_EQ(model->toast(), "Your computer will stay awake");
    // The fake completes immediately, so the new state shows in the rows without another
    // readState().
    EXPECT_EQ(find("dev.keepawake")->title, "Stop Keeping Computer Awake");
    EXPECT_EQ(find("dev.keepawake")->subtitle, "On until you turn it off");
    EXPECT_EQ(find("dev.keepawake")->actions[0].title, "Turn Off");
    perform("dev.keepawake");
    EXPECT_EQ(model->toast(), "Sleep allowed again");
    EXPECT_EQ(find("dev.keepawake")->title, "Keep Computer Awake");

    // Checked before the refusals, so that the failure symbol seen later comes from them.
    EXPECT_FALSE(model->toastIsFailure());

    // A refusal gives its reason once, with the failure symbol.
    const struct {
        // The two kinds are worded differently: a failure gets the prefix "Couldn't keep the
        // computer awake:" while an unavailable feature is already a full sentence and is shown as
        // it is.
        SystemActionError error;
        const char* toast;
    } refusals[] = {
        { SystemActionError::failed("logind refused the inhibitor."),
            "Couldn't keep the computer awake: logind refused the inhibitor." },
        { SystemActionError::notAvailable("Keeping the computer awake"),
            "Keeping the computer awake is not available on this desktop." },
    };
    for (const auto& refusal : refusals) {
        system.refuseKeepAwake = refusal.error;
        perform("dev.keepawake");
        EXPECT_EQ(model->toast(), refusal.toast);
        EXPECT_TRUE(model->toastIsFailure()) << refusal.toast;
        // awake was never changed, so the row has not switched to "Stop Keeping Computer Awake".
        EXPECT_EQ(find("dev.keepawake")->title, "Keep Computer Awake");
    }
}

// The answer comes from a server on the network, so it is copied only when the request succeeded
// and the body really is an address.
TEST_F(DeviceCommandsTest, CopiesThePublicAddressOnlyFromAnAnswerThatIsOne)
{
    // Used here as a plain HTTP server that answers with whatever the current case prescribes.
    FakeAIServer echo;
    ASSERT_TRUE(echo.start());
    PublicAddress publicAddress(QUrl(echo.url("/")), 5s);
    services.publicAddress = &publicAddress;
    make();
    readState();

    struct Case {
        FakeResponse response;
        const char* toast;
        // Empty when nothing may reach the clipboard, which is also when the toast must be marked
        // as a failure.
        std::optional<QString> copied;
    };
    FakeResponse address;
    address.framing = FakeResponse::Framing::contentLength;
    // The line break at the end must be gone from both the toast and the clipboard.
    address.then("203.0.113.7\n");
    FakeResponse garbage;
    garbage.framing = FakeResponse::Framing::contentLength;
    garbage.then("hello there");
    // The second case hides a valid address inside a 503 error page, which must not be picked up.
    // The third delivers text that is no address.
    const Case cases[] {
        { address, "Copied 203.0.113.7", QString("203.0.113.7") },
        { FakeResponse::html(503, "<html><body>203.0.113.9</body></html>"), "Couldn't reach the internet", std::nullopt },
        { garbage, "Couldn't reach the internet", std::nullopt },
    };
    for (const Case& c : cases) {
        // Without the reset, the address copied by the first case would still be there in the
        // later ones.
        platform.clipboard.reset();
        // A placeholder toast makes the arrival of the answer visible: the wait below ends as soon
        // as the text changes.
        model->showToast("waiting");
        echo.on("GET", "/", c.response);
        // Action 1 copies the public address, action 0 the local one.
        EXPECT_EQ(perform("dev.ip", 1).kind(), ActionOutcome::stay().kind());
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->toast() != "waiting"; }, 10000));
        EXPECT_EQ(model->toast(), c.toast);
        EXPECT_EQ(model->toastIsFailure(), !c.copied) << c.toast;
        EXPECT_EQ(platform.clipboard, c.copied);
    }

    perform("dev.ip", 0);
    commands->waitForWork();
    // The local address comes from the services callback and also reaches the clipboard by way of
    // background work, so this waits too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return platform.clipboard == "192.168.1.20"; }, 5000));
    EXPECT_EQ(model->toast(), "Copied 192.168.1.20");
}

// The picker must not start before the panel has left the screen, and the chosen colour goes to
// the clipboard and the clipboard history.
TEST_F(DeviceCommandsTest, PickedColourGoesToTheClipboardAndTheHistory)
{
    std::function<void(std::optional<QColor>)> pending;
    // Keeps the callback instead of answering, so the test can play the user who picks a colour or
    // cancels.
    services.pickColor = [&](std::function<void(std::optional<QColor>)> picked) { pending = std::move(picked); };
    make();
    readState();
    perform("dev.colorpicker");
    EXPECT_EQ(platform.entries("close").size(), 1);
    EXPECT_FALSE(pending) << "the panel is still on the screen";
    // The picker starts after overlayDelay on the test clock; until then pending is empty.
    clock.advance(DeviceCommands::overlayDelay);
    ASSERT_TRUE(pending);
    pending(QColor::fromRgbF(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(platform.clipboard, "#FF8000");
    const QList<ClipboardItem> rows = clipboard->items({}, 10);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().kind, ClipboardItem::Kind::color);
    EXPECT_EQ(rows.first().text, "#FF8000");
    // The history names the picker as the source, since no other application did the copying.
    EXPECT_EQ(rows.first().sourceApp, "Color Picker");

    // Escape: nothing is written.
    perform("dev.colorpicker");
    // A second start overwrites pending, so the next call answers the new pick, not the first one.
    clock.advance(DeviceCommands::overlayDelay);
    pending(std::nullopt);
    // Still the one entry from before, so cancelling added nothing.
    EXPECT_EQ(clipboard->items({}, 10).size(), 1);
}

// A tick marks the default device of each direction. Switching moves it in the rows at once, while
// the server follows in the background.
TEST_F(DeviceCommandsSoundTest, AudioRowsMarkTheDefaultsAndSwitchThem)
{
    QStringList titles;
    for (const ResultItem& item : commands->deviceCommands())
        if (item.kind == "Audio")
            titles << item.title + (item.accessory ? " " + *item.accessory : QString());
    EXPECT_EQ(titles, QStringList({ "Output: Speakers ✓", "Output: USB Headset", "Input: Built-in Microphone ✓", "Input: USB Headset" }));
    // The id contains the direction because the headset has the same description as output and as
    // input.
    const ResultItem headset = *find("audio.Output.USB Headset");
    EXPECT_FALSE(headset.subtitle);
    EXPECT_EQ(headset.actions[0].title, "Use USB Headset");
    EXPECT_EQ(headset.icon, ItemIcon::symbol("speaker.wave.2.fill", "pink"));
    EXPECT_EQ(find("audio.Input.USB Headset")->icon, ItemIcon::symbol("mic.fill", "pink"));
    EXPECT_EQ(find("audio.Output.Speakers")->subtitle, "In use");

    EXPECT_EQ(perform("audio.Output.USB Headset").kind(), ActionOutcome::stay().kind());
    EXPECT_EQ(model->toast(), "Output: USB Headset");
    // No readState() happens in between, so the tick can only have moved because the action
    // updated the snapshot itself.
    EXPECT_EQ(find("audio.Output.USB Headset")->accessory, "✓");
    EXPECT_FALSE(find("audio.Output.Speakers")->accessory);
    EXPECT_EQ(find("audio.Input.Built-in Microphone")->accessory, "✓");
    commands->waitForWork();
    // The server is asked after the work is done, and by internal name. The default input must not
    // have moved along with the output.
    EXPECT_EQ(server.defaultSink(), "headset_out");
    EXPECT_EQ(server.defaultSource(), "mic");
}

// Typing a volume produces a row of its own in the "instant" section, and performing it sets the
// default output.
TEST_F(DeviceCommandsSoundTest, VolumeAnswerSetsTheOutputLevel)
{
    model->setQuery("Vol 40");
    const auto answer = section("instant");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->items.size(), 1);
    const ResultItem row = answer->items.first();
    EXPECT_EQ(row.id, "dev.volume");
    EXPECT_EQ(row.title, "Set Volume to 40%");
    EXPECT_EQ(row.icon, ItemIcon::symbol("speaker.wave.2.fill", "pink"));
    EXPECT_EQ(row.actions[0].perform().kind(), ActionOutcome::close().kind());
    commands->waitForWork();
    EXPECT_EQ(server.sinkVolume("speakers"), 40);

    const auto muted = commands->volumeItem("volume 0");
    ASSERT_TRUE(muted);
    EXPECT_EQ(muted->title, "Set Volume to 0%");
    // Zero gets the crossed-out speaker as its icon, though the title still gives a percentage.
    EXPECT_EQ(muted->icon, ItemIcon::symbol("speaker.slash.fill", "pink"));
    // The title shows the level that will be set, after capping, not the number typed.
    EXPECT_EQ(commands->volumeItem("volume 150%")->title, "Set Volume to 100%");
}

// The switch acts on the mute flag of the default output. The rows are then checked against a
// fresh reading of the server.
TEST_F(DeviceCommandsSoundTest, SoundToggleMutesTheDefaultOutput)
{
    EXPECT_EQ(find("dev.sound")->title, "Turn Sound Off");
    perform("dev.sound");
    EXPECT_EQ(model->toast(), "Sound off");
    commands->waitForWork();
    // Asks the server directly, which shows that the toast was not just an announcement.
    EXPECT_TRUE(server.sinkMuted("speakers"));
    readState();
    EXPECT_EQ(find("dev.sound")->title, "Turn Sound On");
    EXPECT_EQ(find("dev.sound")->subtitle, "Sound is off");
    EXPECT_EQ(find("dev.sound")->accessory, "Off");
}

// Muting works by setting the input level to 0 and remembering the old one; a level of 0 means
// that the next press restores it.
TEST_F(DeviceCommandsSoundTest, MicrophoneMuteSavesAndRestoresTheLevel)
{
    // Changed after SetUp read its snapshot, so the 60 saved below shows that muting asks the
    // server for the current level.
    server.pactl({ "set-source-volume", "mic", "60%" });
    perform("dev.micmute");
    EXPECT_EQ(toastAfterWork(), "Microphone muted");
    EXPECT_EQ(server.sourceVolume("mic"), 0);
    EXPECT_EQ(preferences.lastInputVolume(), 60);
    // The level is also checked in the stored settings, from where it can be read back later.
    EXPECT_EQ(QSettings().value("lastInputVolume").toInt(), 60);

    perform("dev.micmute");
    EXPECT_EQ(toastAfterWork(), "Microphone on");
    EXPECT_EQ(server.sourceVolume("mic"), 60);

    // Nothing saved (or nothing usable): the usual level.
    QSettings().setValue("lastInputVolume", "loud");
    // The stored text "loud" can't be read as a level, and the input is already at 0, so the next
    // press has to fall back to defaultInputVolume.
    server.pactl({ "set-source-volume", "mic", "0%" });
    perform("dev.micmute");
    EXPECT_EQ(toastAfterWork(), "Microphone on");
    EXPECT_EQ(server.sourceVolume("mic"), DeviceCommands::defaultInputVolume);
}

TEST_F(DeviceCommandsTest, MicrophoneMuteWithoutASoundServerSaysSo)
{
    // Nothing listens at this path, so each request to the sound server fails.
    services.devices.audio = std::make_shared<PulseAudioDevices>("unix:/nonexistent/vantrel/native");
    make();
    // A snapshot from before the server went away still offers the row.
    DeviceState state;
    state.hasSound = true;
    // Puts the snapshot in place by hand; readState() would have found no sound and made the row
    // unavailable.
    commands->setDeviceState(state);
    perform("dev.micmute");
    EXPECT_EQ(toastAfterWork(), "Couldn't change the microphone");
    // A failed attempt must not store a level, because a later unmute would then restore a value
    // that was never read.
    EXPECT_EQ(preferences.lastInputVolume(), 0);
}

// A connect can take long, so it must not block changes to other devices. The fake holds it back
// for as long as the test wants.
TEST_F(DeviceCommandsTest, ASlowBluetoothConnectHoldsUpNoOtherChange)
{
    bluetooth->state = { true, true, { { "Buds", "AA:BB:CC:DD:EE:02", false } } };
    network->state = { true, true, {} };
    std::promise<void> release;
    // A shared future, because the fake keeps it in an optional and waits on it from the
    // background work.
    bluetooth->slow = release.get_future().share();
    make();
    readState();
    perform("bt.AA:BB:CC:DD:EE:02");
    perform("dev.wifi");
    // Wi-Fi goes through while the connect started earlier is still waiting, and the empty
    // Bluetooth list confirms that it is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return network->calls.contains("wifi 0"); }, 5000));
    EXPECT_TRUE(bluetooth->calls.isEmpty());
    // Has to come before waitForWork(), which would otherwise wait for a connect that can't
    // finish.
    release.set_value();
    commands->waitForWork();
    EXPECT_EQ(bluetooth->calls, QStringList({ "toggle AA:BB:CC:DD:EE:02" }));
}

// The three desktop rows close the list even when nothing here can carry them out, and performing
// them does no more than explain the reason.
TEST_F(DeviceCommandsTest, DesktopRowsThisDesktopCannotPerformKeepTheirPlaceAndOnlySayWhy)
{
    // No file manager, panel or desktop program runs here.
    services.desktopShell = std::make_shared<DesktopShell>(SystemEnvironment {});
    make();
    readState();
    struct Case {
        const char* id;
        const char* title;
        const char* symbol;
        const char* color;
        // The middle part of the toast, which is put together below as the title, "needs", this
        // text and a full stop.
        const char* needs;
    };
    const std::vector<Case> cases {
        { "dev.desktopicons", "Toggle Desktop Icons", "menubar.dock.rectangle", "gray", "a desktop drawn by xfdesktop (Xfce) or Caja (MATE)" },
        { "dev.restartfinder", "Restart Files", "arrow.clockwise", "blue",
            "a running file manager (Nautilus, Nemo, Caja, Thunar, PCManFM or Dolphin)" },
        { "dev.restartdock", "Restart Panel", "dock.rectangle", "blue",
            "a running panel (Xfce, MATE, Plasma, Budgie, Cinnamon, LXDE, LXQt or tint2)" },
    };
    const QStringList all = ids();
    // Fatal, because the next line counts three places back from the end.
    ASSERT_GE(all.size(), 3);
    EXPECT_EQ(all.mid(all.size() - 3), QStringList({ "dev.desktopicons", "dev.restartfinder", "dev.restartdock" }));
    // The desktop rows must follow the address row directly, with nothing in between.
    EXPECT_EQ(all.indexOf("dev.ip") + 1, all.indexOf("dev.desktopicons"));
    for (const Case& c : cases) {
        const auto item = find(c.id);
        ASSERT_TRUE(item) << c.id;
        EXPECT_EQ(item->title, c.title) << c.id;
        EXPECT_EQ(item->subtitle, "Not available on this desktop") << c.id;
        EXPECT_EQ(item->kind, "System") << c.id;
        EXPECT_EQ(item->icon, ItemIcon::symbol(c.symbol, c.color)) << c.id;
        ASSERT_EQ(item->actions.size(), 1) << c.id;
        platform.log.clear();
        EXPECT_EQ(item->actions.first().perform().kind(), ActionOutcome::stay().kind()) << c.id;
        EXPECT_EQ(model->toast(), QString(c.title) + " needs " + c.needs + ".") << c.id;
        EXPECT_TRUE(model->toastIsFailure()) << c.id;
        // It changes nothing and the panel stays.
        EXPECT_FALSE(platform.log.contains("close")) << c.id;
    }
    // The rows' original keywords (Finder, Dock) still find the Linux rows.
    EXPECT_TRUE(find("dev.restartfinder")->keywords.contains("relaunch finder"));
    EXPECT_TRUE(find("dev.restartdock")->keywords.contains("relaunch dock"));
}

// A program posing as a panel runs for real, so the restart can be judged by its process ids.
TEST_F(DeviceCommandsTest, RestartPanelRestartsTheRunningPanelAndClosesTheLauncher)
{
    FakeDesktopProgram panel("tint2");
    // Replaced before make(), and after the panel has been started, so the shell can find it among
    // the running programs.
    services.desktopShell = std::make_shared<DesktopShell>(SystemEnvironment {});
    make();
    readState();
    const auto item = find("dev.restartdock");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Restart Panel");
    EXPECT_FALSE(item->subtitle);
    // Each row is judged on its own: a running panel does not make the file manager row available.
    EXPECT_EQ(find("dev.restartfinder")->subtitle, "Not available on this desktop");

    EXPECT_EQ(perform("dev.restartdock").kind(), ActionOutcome::close().kind());
    // The action closes the panel itself and returns close as well.
    EXPECT_TRUE(platform.log.contains("close"));
    commands->waitForWork();
    QList<qint64> copies;
    // The restart is complete when exactly one copy runs and its pid differs from the first. That
    // rules out an old panel that never quit as well as two running side by side.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        copies = panel.runningCopies();
        return copies.size() == 1 && copies.first() != panel.firstPid();
    }, 5000));
}
