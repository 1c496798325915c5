#pragma once

#include "LauncherCore/Results/ResultItem.h"
#include "Platform/Devices/DeviceState.h"
#include "Platform/System/DesktopShell.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LauncherModel;
class PublicAddress;
class SystemActions;

// The launcher's device rows (sound devices, Bluetooth, saved Wi-Fi networks, the on/off toggles,
// battery, keep-awake, microphone mute, colour picker, area screenshot, IP address, desktop
// icons, restarting the file manager and the panel) and the "vol 40" answer. Rows are built on
// the GUI thread from the last device snapshot only; the snapshot is read, and every device is
// changed, on worker threads, and the results come back to the GUI thread. A fixed row this
// computer cannot perform (no sound server, no NetworkManager, no battery...) stays in its place,
// says it is not available, and its action says what is missing; only the rows that list devices
// (sound devices, paired Bluetooth devices, saved networks) have nothing to list then.
class DeviceCommands : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds toggleRefreshDelay { 800 };
    // The panel must be gone from the screen before it is frozen for the picker or the area
    // selection.
    static constexpr std::chrono::milliseconds overlayDelay { 200 };
    static constexpr std::chrono::milliseconds openingReadDelay { 150 };
    // The microphone level restored when none was saved.
    static constexpr int defaultInputVolume = 75;

    using ColorPicker = std::function<void(std::function<void(std::optional<QColor>)> picked)>;
    using AreaCapture = std::function<void(std::function<void(std::optional<QImage>)> captured)>;

    struct Services {
        DeviceServices devices;
        // Keep-awake and dark mode; required, must outlive the rows.
        SystemActions* system = nullptr;
        // None: "Copy Public IP" can only fail.
        PublicAddress* publicAddress = nullptr;
        // Screen overlays; without them their rows say they are not available.
        ColorPicker pickColor;
        AreaCapture captureArea;
        // Puts an image on the clipboard without the own-write marker, so the history records it.
        std::function<void(const QImage&)> writeImage;
        // The desktop's power settings; the battery row's action does nothing without it.
        std::function<void()> openBatterySettings;
        // Desktop icons and restarting the file manager or panel; without it their rows only say
        // they are not available. Its state is read with the devices.
        std::shared_ptr<const DesktopShell> desktopShell;
    };

    DeviceCommands(LauncherModel& model, Services services, QObject* parent = nullptr);
    ~DeviceCommands() override;

    QList<ResultItem> deviceCommands() const;
    std::optional<ResultItem> volumeItem(const QString& query) const;
    ResultItem toggle(const QString& id, const QString& name, const QString& symbol, const QString& color,
        std::optional<bool> isOn, const QStringList& keywords, std::function<void(bool)> set) const;

    static QString bluetoothSymbol(const QString& name);
    static bool isHotspot(const QString& network);
    // The level of a volume query ("vol 40" gives 40, "volume 150%" 100), or none.
    static std::optional<int> volumeLevel(const QString& query);
    // "#RRGGBB" of a colour in sRGB.
    static QString hex(const QColor& color);

    // Reads a fresh snapshot off the GUI thread, stores it, then calls `done` on the GUI thread;
    // with `onlyWhenChanged`, only when the snapshot differs from the one before, so an opening
    // of the launcher does not rebuild its list for nothing. A read asked for while one runs is
    // folded into one more read after it.
    void readState(std::function<void()> done, bool onlyWhenChanged = false);
    // The read the launcher asks for when it opens: once the panel is up and has the keyboard,
    // so the services' work never competes with showing it, and rebuilding only on a change.
    void readStateAfterOpening(std::function<void()> done);
    const DeviceState& deviceState() const { return m_state; }
    void setDeviceState(DeviceState state) { m_state = std::move(state); }
    // Waits for the device work started so far (tests and shutdown).
    void waitForWork();

private:
    // Runs `work` on the device worker and hands its result to `then` on the GUI thread.
    template <typename Result>
    void inBackground(std::function<Result()> work, std::function<void(Result)> then = {}, QThreadPool* pool = nullptr);
    // Shows `started`, makes the change off the GUI thread, shows `failed` when it did not
    // happen, and reads the devices again either way.
    void change(const QString& started, std::function<bool()> work, const QString& failed, QThreadPool* pool = nullptr);
    void refreshLater();
    void startRead();

    QList<ResultItem> audioRows() const;
    QList<ResultItem> bluetoothRows() const;
    QList<ResultItem> networkRows() const;
    // The fixed rows' words and looks are a table (DeviceCommands.cpp). Each entry says what the
    // computer must have for it, and names the function that adds its state and its actions.
    enum class Need : int;
    struct FixedRow;
    QList<ResultItem> fixedRows() const;
    bool has(Need need) const;
    ResultItem darkModeRow(const FixedRow& fixed) const;
    ResultItem soundRow(const FixedRow& fixed) const;
    ResultItem batteryRow(const FixedRow& fixed) const;
    ResultItem keepAwakeRow(const FixedRow& fixed) const;
    ResultItem wifiRow(const FixedRow& fixed) const;
    ResultItem micMuteRow(const FixedRow& fixed) const;
    ResultItem colorPickerRow(const FixedRow& fixed) const;
    ResultItem screenshotRow(const FixedRow& fixed) const;
    ResultItem addressRow(const FixedRow& fixed) const;
    QList<ResultItem> desktopRows() const;
    // Closes the panel and runs `work` off the GUI thread; a failure is logged and shown.
    ActionOutcome closeAndRun(const QString& title, std::function<std::expected<void, SystemActionError>()> work);

    QPointer<LauncherModel> m_model;
    std::shared_ptr<const Services> m_services;
    DeviceState m_state;
    // Device changes run one at a time, in the order they were asked for.
    QThreadPool m_work;
    // Connecting a Bluetooth device takes seconds; it waits in a line of its own.
    QThreadPool m_connections;
    QThreadPool m_reads;
    bool m_reading = false;
    bool m_readAgain = false;
    struct Waiting {
        std::function<void()> done;
        bool onlyWhenChanged = false;
    };
    QList<Waiting> m_readDone;
    DeviceState m_stateBeforeRead;
};
