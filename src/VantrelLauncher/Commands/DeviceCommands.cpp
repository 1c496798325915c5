/*
 * Builds the search rows that show and change the computer's devices: audio, Bluetooth, Wi-Fi,
 * battery, dark mode, sleep and the desktop itself. The rows are made mostly from m_state, a
 * snapshot that readState fetches on a worker thread before it calls those waiting for it. A row's
 * action usually hands its work to a pool of one thread, and the callback then tells the model to
 * show a toast or a failure or to refresh. Background work captures the shared services and plain
 * values, not this object, and callbacks check a QPointer before they touch it.
 */
#include "VantrelLauncher/Commands/DeviceCommands.h"

#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Support/WhenReady.h"
#include "Platform/Devices/LocalAddress.h"
#include "Platform/Devices/PublicAddress.h"
#include "Platform/System/SystemActions.h"
#include "VantrelLauncher/Commands/UnavailableRow.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

#include <array>
#include <cmath>

namespace {

// Collects failures of background work. A picked colour that was not saved and a volume that was
// not set are reported here and nowhere else.
Q_LOGGING_CATEGORY(lcDevices, "com.vantrel.launcher.devices")


ResultItem row(const QString& id, const QString& title, std::optional<QString> subtitle, const QString& symbol,
    const QString& color, const QString& kind, QStringList keywords, QList<ItemAction> actions)
{
    ResultItem item;
    item.id = id;
    item.title = title;
    item.subtitle = std::move(subtitle);
    item.icon = ItemIcon::symbol(symbol, color);
    item.kind = kind;
    item.keywords = std::move(keywords);
    item.actions = std::move(actions);
    return item;
}

// Binds the action to Return, which makes it the row's main action. A row with a second action
// must build that ItemAction itself with another key, as addressRow does.
ItemAction action(const QString& title, const QString& symbol, std::function<ActionOutcome()> perform)
{
    return ItemAction(title, PanelKeys::returnKey, symbol, std::move(perform));
}

// Lower case because the words end a phrase, as in "Wi-Fi is on" or the toast "Wi-Fi off". The
// row's accessory uses its own capitalised words.
QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// What each row needs from the computer, as the user is told when it is missing.
const QString soundRequirement = QStringLiteral("a sound server (PulseAudio or PipeWire)");
const QString wifiRequirement = QStringLiteral("NetworkManager on the system bus");
const QString darkModeRequirement = QStringLiteral("the desktop's color scheme setting (GNOME, KDE or Xfce)");
const QString batteryRequirement = QStringLiteral("a battery reported by UPower or the kernel");
// Shared by the colour picker and the area capture, so the text has to fit both rows.
const QString overlayRequirement = QStringLiteral("an X11 session");

// The reason is said once: an operation the desktop lacks already names itself.
QString failureText(const QString& what, const SystemActionError& error)
{
    // Without a detail the error does not name the operation, so even notAvailable falls through
    // to the prefixed form. With what set to "Restart Panel failed" the result reads "Restart
    // Panel failed: " followed by the description.
    if (error.kind == SystemActionError::Kind::notAvailable && !error.detail.isEmpty())
        return error.description();
    return what + QStringLiteral(": ") + error.description();
}

} // namespace

DeviceCommands::DeviceCommands(LauncherModel& model, Services services, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_services(std::make_shared<const Services>(std::move(services)))
{
    // A snapshot reader given in services.devices takes precedence. Otherwise the desktop shell
    // supplies one, so that DeviceState::read can fill in the shell part that desktopRows depends
    // on.
    if (m_services->desktopShell && !m_services->devices.desktopShell) {
        // The stored services are const and shared with workers and row actions, so they are
        // copied, completed and swapped in as a whole. This happens before any row or worker can
        // hold the first set.
        auto services = std::make_shared<Services>(*m_services);
        services->devices.desktopShell = [shell = services->desktopShell] { return shell->read(); };
        m_services = std::move(services);
    }
    // One thread for each pool makes its jobs run one after another in the order they were
    // started. Two quick presses of a toggle therefore reach the device in the order they were
    // pressed; with more threads the later value could be overwritten by the earlier one.
    m_work.setMaxThreadCount(1);
    // Bluetooth connections have a queue of their own, so a long connection attempt does not hold
    // up a volume or mute change waiting in m_work.
    m_connections.setMaxThreadCount(1);
    // Snapshots are read apart from the changes, so a read can overlap a change still in progress.
    // That is why change asks for a fresh state once its work has ended.
    m_reads.setMaxThreadCount(1);
}

DeviceCommands::~DeviceCommands()
{
    // The pools are members, so their jobs must have ended before the members go. Jobs still
    // queued are run, not dropped, and destruction takes as long as they need.
    waitForWork();
}

void DeviceCommands::waitForWork()
{
    // Waits for the jobs alone, not for their callbacks. When this returns the devices have been
    // handled, but m_state may still hold the older snapshot.
    m_work.waitForDone();
    m_connections.waitForDone();
    m_reads.waitForDone();
}

template <typename Result>
void DeviceCommands::inBackground(std::function<Result()> work, std::function<void(Result)> then, QThreadPool* pool)
{
    // Work goes to m_work unless a pool is named. The callback is tied to this object as its
    // context, while the work itself runs on the pool's thread and must use only what it captured.
    // An empty callback is allowed and means the result is dropped, as the toggles do.
    whenReady(QtConcurrent::run(pool ? pool : &m_work, std::move(work)), this, [then = std::move(then)](Result result) {
        if (then)
            then(std::move(result));
    });
}

// Runs a change that can be refused: the started text appears at once, the work runs in the
// background, and the failed text appears only if it returns false. For a network this gives
// "Joining Home…" and perhaps later "Couldn't join Home".
void DeviceCommands::change(const QString& started, std::function<bool()> work, const QString& failed, QThreadPool* pool)
{
    // Without a model there is nobody to tell, but the work is still started.
    if (m_model)
        m_model->showToast(started);
    const QPointer<DeviceCommands> self(this);
    inBackground<bool>(std::move(work), [self, failed](bool done) {
        if (!self || !self->m_model)
            return;
        if (!done)
            self->m_model->showFailure(failed);
        // Refreshes after success and failure alike. After a failure this is what takes back a
        // guess already shown in the rows, such as the new default device set by audioRows.
        self->m_model->refreshDeviceState();
    }, pool);
}

// Merges overlapping requests: callers that arrive during a read are queued and answered together,
// when a read that began after the last request has finished. An empty done is allowed and merely
// brings the snapshot up to date.
void DeviceCommands::readState(std::function<void()> done, bool onlyWhenChanged)
{
    if (done)
        m_readDone.append({ std::move(done), onlyWhenChanged });
    // The running read may have looked at a device before the change this caller wants to see, so
    // its result is not good enough. The flag makes startRead go round once more, however many
    // callers set it.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    // Taken once for the whole series of reads. If it were taken again for a repeated read, a
    // change found by the first one would count as no change and the callers that asked with
    // onlyWhenChanged would not hear of it.
    m_stateBeforeRead = m_state;
    startRead();
}

// Puts the read off by openingReadDelay, and done is called only if the new snapshot differs from
// the old one, so opening the panel does not rebuild rows that would look the same.
void DeviceCommands::readStateAfterOpening(std::function<void()> done)
{
    if (!m_model)
        return;
    const QPointer<DeviceCommands> self(this);
    m_model->clock().schedule(openingReadDelay, this, [self, done = std::move(done)] {
        if (self)
            self->readState(done, true);
    });
}

void DeviceCommands::startRead()
{
    m_reading = true;
    // Cleared before the read begins, so a flag found set afterwards can only come from a request
    // made while it ran.
    m_readAgain = false;
    // The worker keeps the services alive through its own shared pointer and does not reach
    // through this object for them.
    const auto services = m_services;
    auto read = QtConcurrent::run(&m_reads, [services] { return DeviceState::read(services->devices); });
    whenReady(read, this, [this](DeviceState state) {
        m_state = std::move(state);
        // m_reading stays true across the repeat, so requests made in the meantime keep joining
        // the queue and do not start a second read beside this one. Nobody is called yet, since
        // the snapshot is already known to be out of date.
        if (m_readAgain) {
            startRead();
            return;
        }
        // Must be cleared before the callbacks run. A callback that calls readState would
        // otherwise only set m_readAgain, with no read under way to notice it.
        m_reading = false;
        const bool changed = !(m_state == m_stateBeforeRead);
        // The queue is emptied before it is walked, so a callback may add new waiters without
        // disturbing the loop, and they are answered by their own read.
        const QList<Waiting> waiting = std::exchange(m_readDone, {});
        for (const Waiting& w : waiting) {
            // Callers that did not ask for onlyWhenChanged are always called. The others are
            // passed over when the snapshot came out equal, and are not kept for a later read.
            if (changed || !w.onlyWhenChanged)
                w.done();
        }
    });
}

// Used by the toggles, whose background work reports no result. The delay gives the device time to
// take on the new state before the snapshot is read again; read at once, it could still show the
// old one.
void DeviceCommands::refreshLater()
{
    if (!m_model)
        return;
    const QPointer<LauncherModel> model = m_model;
    m_model->clock().schedule(toggleRefreshDelay, m_model, [model] {
        if (model)
            model->refreshDeviceState();
    });
}

// ---- row builders ----

QList<ResultItem> DeviceCommands::deviceCommands() const
{
    if (!m_model)
        return {};
    // The order of these calls is the order of the rows in the list.
    QList<ResultItem> items = audioRows();
    items += bluetoothRows();
    items += networkRows();
    items += fixedRows();
    items += desktopRows();
    return items;
}

QList<ResultItem> DeviceCommands::audioRows() const
{
    QList<ResultItem> items;
    // With no sound server there are no device rows at all. The missing requirement is told by the
    // fixed sound and microphone rows, and by volumeItem.
    if (!m_state.hasSound)
        return items;
    // Building is const, but the actions run later and change this object, hence the cast. The
    // guarded pointer turns null when the object is destroyed, so a row that outlives it does
    // nothing.
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    for (const AudioDevices::Device& device : m_state.audioDevices) {
        const QString direction = device.isInput ? QStringLiteral("Input") : QStringLiteral("Output");
        // Marks the device in use with a subtitle and a tick. The row keeps its action, so
        // choosing the current device again simply sets it once more.
        const bool current = m_state.isDefault(device);
        ResultItem item = row(QStringLiteral("audio.") + direction + u'.' + device.name, direction + QStringLiteral(": ") + device.name,
            current ? std::optional(QStringLiteral("In use")) : std::nullopt,
            device.isInput ? QStringLiteral("mic.fill") : QStringLiteral("speaker.wave.2.fill"), QStringLiteral("pink"),
            QStringLiteral("Audio"),
            { QStringLiteral("sound"), QStringLiteral("audio"),
                device.isInput ? QStringLiteral("microphone mic input") : QStringLiteral("speaker headphones airpods output") },
            { action(QStringLiteral("Use ") + device.name, device.isInput ? QStringLiteral("mic") : QStringLiteral("speaker.wave.2"),
                [self, device, direction] {
                    if (!self)
                        return ActionOutcome::stay();
                    // The rows show the new default at once; the snapshot read after the switch
                    // shows what the server really did.
                    (device.isInput ? self->m_state.defaultInput : self->m_state.defaultOutput) = device.key;
                    // The worker needs the services even if this object goes away in the meantime,
                    // so it takes a shared pointer of its own. The same pattern is used in the
                    // other actions.
                    const auto services = self->m_services;
                    self->change(direction + QStringLiteral(": ") + device.name,
                        [services, device] { return services->devices.audio->setDefault(device); },
                        QStringLiteral("Couldn't switch to ") + device.name);
                    return ActionOutcome::stay();
                }) });
        if (current)
            item.accessory = QStringLiteral("✓");
        items.append(item);
    }
    return items;
}

QList<ResultItem> DeviceCommands::bluetoothRows() const
{
    QList<ResultItem> items;
    // Without a Bluetooth service object there is nothing to offer and no row. That differs from
    // the next case, where the object exists but the snapshot has no access, and one row leads to
    // the setup.
    if (!m_services->devices.bluetooth)
        return items;
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    const QString symbol = QStringLiteral("dot.radiowaves.left.and.right");
    if (!m_state.bluetoothAccess) {
        items.append(row(QStringLiteral("dev.bluetooth"), QStringLiteral("Bluetooth"),
            QStringLiteral("Start the Bluetooth service to toggle it and connect headphones"), symbol, QStringLiteral("blue"),
            QStringLiteral("Bluetooth"),
            { QStringLiteral("bluetooth"), QStringLiteral("bt"), QStringLiteral("airpods"), QStringLiteral("connect") },
            { action(QStringLiteral("Set Up Bluetooth"), symbol, [self] {
                if (self && self->m_model)
                    self->m_model->platform().postNeedsPermissions();
                return ActionOutcome::close();
            }) }));
        return items;
    }
    items.append(toggle(QStringLiteral("dev.bluetooth"), QStringLiteral("Bluetooth"), symbol, QStringLiteral("blue"),
        m_state.bluetoothOn, { QStringLiteral("bluetooth"), QStringLiteral("bt"), QStringLiteral("wireless") },
        [self](bool on) {
            // Checked here because toggle calls its setter without looking at the object first.
            if (!self)
                return;
            const auto services = self->m_services;
            self->inBackground<bool>([services, on] { return services->devices.bluetooth->setPower(on); });
        }));
    for (const Bluetooth::Device& device : m_state.bluetoothDevices) {
        // Fixed when the row is built, and decides the words only. The work is toggleConnection on
        // the address, so the device's state at that moment, not this flag, is what gets toggled.
        const bool connected = device.isConnected;
        ResultItem item = row(QStringLiteral("bt.") + device.address,
            (connected ? QStringLiteral("Disconnect ") : QStringLiteral("Connect ")) + device.name,
            connected ? QStringLiteral("Connected") : QStringLiteral("Paired"), bluetoothSymbol(device.name),
            QStringLiteral("blue"), QStringLiteral("Bluetooth"),
            { QStringLiteral("bluetooth"), QStringLiteral("connect"), QStringLiteral("disconnect"), QStringLiteral("airpods"),
                QStringLiteral("headphones") },
            { action(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"), symbol, [self, device, connected] {
                if (!self)
                    return ActionOutcome::stay();
                const auto services = self->m_services;
                // Goes to m_connections and not to the common pool, so other device changes need
                // not wait for the headphones to answer.
                self->change((connected ? QStringLiteral("Disconnecting ") : QStringLiteral("Connecting ")) + device.name
                        + QStringLiteral("…"),
                    [services, address = device.address] { return services->devices.bluetooth->toggleConnection(address); },
                    (connected ? QStringLiteral("Couldn't disconnect ") : QStringLiteral("Couldn't connect ")) + device.name,
                    &self->m_connections);
                return ActionOutcome::stay();
            }) });
        if (connected)
            item.accessory = QStringLiteral("On");
        items.append(item);
    }
    return items;
}

QList<ResultItem> DeviceCommands::networkRows() const
{
    QList<ResultItem> items;
    // The known networks are listed only while Wi-Fi is available. If it is not, the fixed Wi-Fi
    // row stays and names what it needs.
    if (!m_state.wifiAvailable)
        return items;
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    for (const QString& network : m_state.knownNetworks) {
        // Affects the subtitle, the symbol and one search word. Joining works the same way for a
        // hotspot and for any other saved network.
        const bool hotspot = isHotspot(network);
        items.append(row(QStringLiteral("wifi.") + network, QStringLiteral("Join ") + network,
            hotspot ? QStringLiteral("Personal hotspot") : QStringLiteral("Saved Wi-Fi network"),
            hotspot ? QStringLiteral("personalhotspot") : QStringLiteral("wifi"), QStringLiteral("blue"), QStringLiteral("Wi-Fi"),
            { QStringLiteral("wifi"), QStringLiteral("network"), QStringLiteral("join"), QStringLiteral("connect"),
                hotspot ? QStringLiteral("hotspot tether phone") : QStringLiteral("wireless") },
            { action(QStringLiteral("Join"), QStringLiteral("wifi"), [self, network] {
                if (!self)
                    return ActionOutcome::stay();
                const auto services = self->m_services;
                self->change(QStringLiteral("Joining ") + network + QStringLiteral("…"),
                    [services, network] { return services->devices.network->join(network); },
                    QStringLiteral("Couldn't join ") + network);
                return ActionOutcome::stay();
            }) }));
    }
    return items;
}

// What a fixed row needs from the computer.
enum class DeviceCommands::Need : int { nothing, systemActions, darkMode, sound, battery, wifi, colorPicker, areaCapture };

// A fixed row's words and looks. A toggle's title is made from its name ("Turn Wi-Fi Off"), and
// its name is one of its search words; the other rows are titled by their name.
struct DeviceCommands::FixedRow {
    const char* id;
    const char* name;
    // Decides how the name is worded when the row is unavailable: "Toggle Wi-Fi" for a toggle, but
    // plain "Battery" for the others.
    bool toggle;
    const char* symbol;
    const char* color;
    const char* kind;
    // Entries with fewer than four words leave null pointers at the end, which keywordList skips.
    // A fifth word needs a larger array.
    std::array<const char*, 4> keywords;
    // Must cover everything that make dereferences, because the row functions do not check their
    // services or optional state again.
    Need need;
    // Called by fixedRows only after has(need) returned true. It receives its own table entry, so
    // the words stay in one place.
    ResultItem (DeviceCommands::*make)(const FixedRow& fixed) const;

    QString text(const char* field) const { return QString::fromUtf8(field); }
    QStringList keywordList() const
    {
        QStringList list;
        // The null check keeps unused places out of the list; the text conversion would otherwise
        // turn them into empty search words.
        for (const char* keyword : keywords) {
            if (keyword)
                list.append(QString::fromUtf8(keyword));
        }
        return list;
    }
    // The row with this entry's words and looks.
    ResultItem item(const QString& title, std::optional<QString> subtitle, QList<ItemAction> actions) const
    {
        return row(text(id), title, std::move(subtitle), text(symbol), text(color), text(kind), keywordList(),
            std::move(actions));
    }
};

QList<ResultItem> DeviceCommands::fixedRows() const
{
    static const FixedRow table[] {
        { "dev.darkmode", "Dark Mode", true, "circle.lefthalf.filled", "indigo", "Toggle",
          { "appearance", "light mode", "theme", "night" }, Need::darkMode, &DeviceCommands::darkModeRow },
        { "dev.sound", "Sound", true, "speaker.wave.2.fill", "pink", "Toggle", { "mute", "unmute", "volume", "audio" },
          Need::sound, &DeviceCommands::soundRow },
        { "dev.battery", "Battery", false, "battery.75percent", "yellow", "System",
          { "battery", "charge", "power", "time remaining" }, Need::battery, &DeviceCommands::batteryRow },
        { "dev.keepawake", "Keep Computer Awake", false, "cup.and.saucer.fill", "orange", "System",
          { "caffeinate", "amphetamine", "no sleep", "awake" }, Need::systemActions, &DeviceCommands::keepAwakeRow },
        { "dev.wifi", "Wi-Fi", true, "wifi", "blue", "Toggle", { "wifi", "wireless", "internet", "network" }, Need::wifi,
          &DeviceCommands::wifiRow },
        { "dev.micmute", "Toggle Microphone Mute", false, "mic.slash.fill", "pink", "System",
          { "mute mic", "microphone", "input volume" }, Need::sound, &DeviceCommands::micMuteRow },
        { "dev.colorpicker", "Pick Color", false, "eyedropper.halffull", "purple", "Command",
          { "color picker", "colour picker", "eyedropper", "hex" }, Need::colorPicker, &DeviceCommands::colorPickerRow },
        { "dev.screenshot", "Screenshot Area to Clipboard", false, "camera.viewfinder", "gray", "Command",
          { "capture", "screen grab" }, Need::areaCapture, &DeviceCommands::screenshotRow },
        { "dev.ip", "IP Address", false, "network", "teal", "Network", { "ip", "address", "local ip", "public ip" },
          Need::nothing, &DeviceCommands::addressRow },
    };
    // What each need asks of the computer, as the user is told when it is missing; without a
    // text, a row that cannot work is left out.
    const auto requirement = [](Need need) -> std::optional<QString> {
        // A text means that the row stays visible with its requirement, and no text means that it
        // is left out. Only systemActions can lead to the second outcome, since has is always true
        // for nothing. A new need should be added both here and in has.
        switch (need) {
        case Need::darkMode:
            return darkModeRequirement;
        case Need::sound:
            return soundRequirement;
        case Need::battery:
            return batteryRequirement;
        case Need::wifi:
            return wifiRequirement;
        case Need::colorPicker:
        case Need::areaCapture:
            return overlayRequirement;
        case Need::nothing:
        case Need::systemActions:
            break;
        }
        return std::nullopt;
    };

    // The unavailable rows take a handle to the model. An empty one stands in when the model is
    // gone.
    const LauncherHandle handle = m_model ? m_model->handle() : LauncherHandle();
    QList<ResultItem> items;
    for (const FixedRow& fixed : table) {
        // This test is what makes it valid for the row functions to use m_state.battery, the
        // system actions or the audio service without checks of their own.
        if (has(fixed.need)) {
            items.append((this->*fixed.make)(fixed));
            continue;
        }
        const std::optional<QString> needs = requirement(fixed.need);
        if (!needs)
            continue;
        // A row the computer cannot perform keeps its place and its words, and says what it needs.
        const QString name = fixed.text(fixed.name);
        // Uses the same id, icon and kind as the working row, and for a toggle the same extra
        // search word. Wi-Fi is then found by "wi-fi" as well as by "wifi", whether or not it can
        // be used.
        items.append(unavailableRow(handle, fixed.text(fixed.id), fixed.toggle ? QStringLiteral("Toggle ") + name : name,
            ItemIcon::symbol(fixed.text(fixed.symbol), fixed.text(fixed.color)), fixed.text(fixed.kind),
            fixed.toggle ? QStringList { name.toLower() } + fixed.keywordList() : fixed.keywordList(), *needs));
    }
    return items;
}

bool DeviceCommands::has(Need need) const
{
    switch (need) {
    case Need::nothing:
        return true;
    case Need::systemActions:
        return m_services->system != nullptr;
    // Both parts are needed: darkModeRow dereferences the system actions, and the desktop must
    // also have a color scheme setting that can be changed.
    case Need::darkMode:
        return m_services->system && m_services->system->isDarkModeAvailable();
    // From here on some answers come from the last snapshot, so a device that has just appeared
    // counts as missing until the next read.
    case Need::sound:
        return m_state.hasSound;
    case Need::battery:
        return m_state.battery.has_value();
    case Need::wifi:
        return m_state.wifiAvailable;
    case Need::colorPicker:
        return bool(m_services->pickColor);
    case Need::areaCapture:
        // A capture has to end up on the clipboard, so the row is offered only if the image can be
        // both taken and written. screenshotRow calls both functions unchecked.
        return m_services->captureArea && m_services->writeImage;
    }
    return false;
}

ResultItem DeviceCommands::darkModeRow(const FixedRow& fixed) const
{
    // Captured as a plain pointer, so the system actions have to outlive the row. Unlike the sound
    // and Wi-Fi setters, this one is called directly and not on a pool.
    SystemActions* system = m_services->system;
    return toggle(fixed.text(fixed.id), fixed.text(fixed.name), fixed.text(fixed.symbol),
        fixed.text(fixed.color), m_state.darkMode, fixed.keywordList(), [system](bool dark) { system->setDarkMode(dark); });
}

ResultItem DeviceCommands::soundRow(const FixedRow& fixed) const
{
    // The row speaks of sound while the snapshot holds mute, so the value is inverted on the way
    // in and again on the way out. If muted, the row reads "Turn Sound On", its setter gets true,
    // and setOutputMuted receives false.
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    return toggle(fixed.text(fixed.id), fixed.text(fixed.name), fixed.text(fixed.symbol),
        fixed.text(fixed.color), !m_state.outputMuted, fixed.keywordList(), [self](bool on) {
            if (!self)
                return;
            const auto services = self->m_services;
            self->inBackground<bool>([services, on] { return services->devices.audio->setOutputMuted(!on); });
        });
}

ResultItem DeviceCommands::batteryRow(const FixedRow& fixed) const
{
    const auto services = m_services;
    // The optional may be dereferenced because has(Need::battery) requires a value. Its text
    // becomes the subtitle as it stands.
    return fixed.item(fixed.text(fixed.name), *m_state.battery,
        { action(QStringLiteral("Open Battery Settings"), QStringLiteral("battery.75percent"), [services] {
            // Opening the settings is optional. Without a handler the action only closes the
            // panel.
            if (services->openBatterySettings)
                services->openBatterySettings();
            return ActionOutcome::close();
        }) });
}

ResultItem DeviceCommands::keepAwakeRow(const FixedRow& fixed) const
{
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    SystemActions* system = m_services->system;
    // Asked of the system actions while the row is being built, since this state does not come
    // from the device snapshot.
    const bool awake = system->isKeepingAwake();
    return fixed.item(awake ? QStringLiteral("Stop Keeping Computer Awake") : QStringLiteral("Keep Computer Awake"),
        awake ? QStringLiteral("On until you turn it off") : QStringLiteral("Prevents sleep and screen blanking"),
        { action(awake ? QStringLiteral("Turn Off") : QStringLiteral("Turn On"), QStringLiteral("cup.and.saucer"), [self, system] {
            // Asked again when the action runs, because the state may have changed since the row
            // was built. The action reverses what holds now, even if the row's words are older.
            const bool on = !system->isKeepingAwake();
            system->setKeepAwake(on, [self, on](SystemActionResult result) {
                if (!self || !self->m_model)
                    return;
                if (!on)
                    self->m_model->showToast(QStringLiteral("Sleep allowed again"));
                else if (result)
                    self->m_model->showToast(QStringLiteral("Your computer will stay awake"));
                else
                    self->m_model->showFailure(failureText(QStringLiteral("Couldn't keep the computer awake"), result.error()));
                // Rebuilds the row with its new title and subtitle. keepAwakeRow asks for the
                // state itself, so no new device snapshot is needed first.
                self->m_model->refresh();
            });
            return ActionOutcome::stay();
        }) });
}

ResultItem DeviceCommands::wifiRow(const FixedRow& fixed) const
{
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    return toggle(fixed.text(fixed.id), fixed.text(fixed.name), fixed.text(fixed.symbol),
        fixed.text(fixed.color), m_state.wifiOn, fixed.keywordList(), [self](bool on) {
            if (!self)
                return;
            const auto services = self->m_services;
            self->inBackground<bool>([services, on] { return services->devices.network->setWifiOn(on); });
        });
}

// Mutes by setting the input volume to 0 and keeps the old level in the preferences for the way
// back. At level 64 the first press sets 0 and stores 64; the next finds 0 and restores 64.
ResultItem DeviceCommands::micMuteRow(const FixedRow& fixed) const
{
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    return fixed.item(fixed.text(fixed.name), std::nullopt,
        { action(QStringLiteral("Toggle Mic"), QStringLiteral("mic.slash"), [self] {
            if (!self || !self->m_model)
                return ActionOutcome::stay();
            // Carries the result from the worker to the callback: whether the volume was set,
            // which way it went, and the level to remember. saved matters only when muted is true.
            struct Outcome {
                bool ok = false;
                bool muted = false;
                int saved = 0;
            };
            // Read before the work starts, so that the worker does not touch the model or its
            // preferences.
            const int last = self->m_model->preferences().lastInputVolume();
            const auto services = self->m_services;
            self->inBackground<Outcome>(
                [services, last]() -> Outcome {
                    AudioDevices& audio = *services->devices.audio;
                    // A level above 0 counts as on and is muted. A level of 0 and one that cannot
                    // be read both lead to the restoring branch below.
                    if (const std::optional<int> level = audio.inputVolume(); level && *level > 0)
                        return { audio.setInputVolume(0), true, *level };
                    // Without a stored level, restoring 0 would leave the microphone silent, so
                    // defaultInputVolume is used.
                    return { audio.setInputVolume(last > 0 ? last : defaultInputVolume), false, 0 };
                },
                [self](Outcome outcome) {
                    if (!self || !self->m_model)
                        return;
                    if (!outcome.ok) {
                        self->m_model->showFailure(QStringLiteral("Couldn't change the microphone"));
                        return;
                    }
                    // Stored only after the mute has succeeded. Unmuting leaves the stored level
                    // as it is, since its saved value is just 0.
                    if (outcome.muted)
                        self->m_model->preferences().setLastInputVolume(outcome.saved);
                    self->m_model->showToast(outcome.muted ? QStringLiteral("Microphone muted") : QStringLiteral("Microphone on"));
                });
            return ActionOutcome::stay();
        }) });
}

ResultItem DeviceCommands::colorPickerRow(const FixedRow& fixed) const
{
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    const auto services = m_services;
    return fixed.item(fixed.text(fixed.name), QStringLiteral("From anywhere on screen, copied as hex"),
        { action(QStringLiteral("Pick Color"), QStringLiteral("eyedropper"), [self, services] {
            if (!self || !self->m_model)
                return ActionOutcome::stay();
            // Close first, then wait for overlayDelay, so that the panel is off the screen before
            // the picker reads it. Picking at once could hit the panel's own pixels.
            self->m_model->close();
            // The pick ends whenever the user chooses, so the callback holds its own guarded
            // pointer to the model and checks it then.
            const QPointer<LauncherModel> model = self->m_model;
            model->clock().schedule(overlayDelay, self, [model, services] {
                services->pickColor([model](std::optional<QColor> color) {
                    // No colour, or an invalid one, leaves the clipboard and the history untouched
                    // and shows nothing.
                    if (!model || !color || !color->isValid())
                        return;
                    const QString text = hex(*color);
                    model->copyText(text);
                    // The history may be absent, in which case the colour is still on the
                    // clipboard. It is added explicitly so that the entry has the color kind and
                    // "Color Picker" as its source.
                    if (ClipboardStore* history = model->clipboard()) {
                        if (const auto added = history->add(ClipboardItem::Kind::color, text, std::nullopt,
                                QStringLiteral("Color Picker"), std::nullopt, model->clock().now());
                            !added)
                            qCWarning(lcDevices, "Vantrel: the picked colour was not saved: %s",
                                qUtf8Printable(added.error().description()));
                    }
                });
            });
            // The panel was already closed above, so the outcome asks for nothing more.
            return ActionOutcome::stay();
        }) });
}

ResultItem DeviceCommands::screenshotRow(const FixedRow& fixed) const
{
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    const auto services = m_services;
    return fixed.item(fixed.text(fixed.name), std::nullopt,
        { action(QStringLiteral("Capture"), QStringLiteral("camera.viewfinder"), [self, services] {
            if (!self || !self->m_model)
                return ActionOutcome::stay();
            self->m_model->close();
            // The same wait as for the colour picker, here so that the panel does not appear in
            // the captured image. If this object is gone when the delay ends, the capture does not
            // need it: the callback works on the services alone.
            self->m_model->clock().schedule(overlayDelay, self, [services] {
                services->captureArea([services](std::optional<QImage> image) {
                    // An empty or null image means that there is nothing to copy, and the
                    // clipboard keeps what it had.
                    if (image && !image->isNull())
                        services->writeImage(*image);
                });
            });
            return ActionOutcome::stay();
        }) });
}

ResultItem DeviceCommands::addressRow(const FixedRow& fixed) const
{
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    const auto services = m_services;
    // The subtitle shows the address from the snapshot, while the copying action asks for it anew.
    // After a change of network the copied address can therefore differ from the one shown, and
    // the copied one is the newer.
    return fixed.item(fixed.text(fixed.name),
        m_state.localIP ? QStringLiteral("Local ") + *m_state.localIP : QStringLiteral("Not connected"),
        { action(QStringLiteral("Copy Local IP"), QStringLiteral("doc.on.doc"), [self, services] {
              if (!self)
                  return ActionOutcome::stay();
              self->inBackground<std::optional<QString>>(
                  [services] { return services->devices.localIP ? services->devices.localIP() : std::nullopt; },
                  [self](std::optional<QString> address) {
                      // With no address there is nothing to copy, and the clipboard is left alone.
                      if (!self || !self->m_model || !address)
                          return;
                      self->m_model->copyText(*address);
                      self->m_model->showToast(QStringLiteral("Copied ") + *address);
                  });
              return ActionOutcome::stay();
          }),
            ItemAction(QStringLiteral("Copy Public IP"), PanelKeys::commandReturn, QStringLiteral("globe"), [self, services] {
                // The answer needs only the model, so it holds that and not this object. If either
                // is already gone, the pointer is null and the answer is ignored.
                const QPointer<LauncherModel> model = self ? self->m_model : QPointer<LauncherModel>();
                const auto answer = [model](std::optional<QString> address) {
                    if (!model)
                        return;
                    if (!address) {
                        model->showFailure(QStringLiteral("Couldn't reach the internet"));
                        return;
                    }
                    model->copyText(*address);
                    model->showToast(QStringLiteral("Copied ") + *address);
                };
                // A missing lookup service is treated like a failed lookup, so the user gets the
                // same message either way.
                if (services->publicAddress)
                    services->publicAddress->fetch(answer);
                else
                    answer(std::nullopt);
                return ActionOutcome::stay();
            }) });
}

// For work that changes the desktop around the panel: the panel closes before the work starts, and
// success is silent. Only a failure is told, in the log and through the model.
ActionOutcome DeviceCommands::closeAndRun(const QString& title, std::function<std::expected<void, SystemActionError>()> work)
{
    if (m_model)
        m_model->close();
    const QPointer<DeviceCommands> self(this);
    inBackground<std::expected<void, SystemActionError>>(std::move(work), [self, title](std::expected<void, SystemActionError> result) {
        if (result)
            return;
        // Logged before the model is looked at, so the cause is kept even when there is no longer
        // a model to show it.
        qCWarning(lcDevices, "Vantrel: %s failed: %s", qUtf8Printable(title), qUtf8Printable(result.error().description()));
        if (self && self->m_model)
            self->m_model->showFailure(failureText(title + QStringLiteral(" failed"), result.error()));
    });
    return ActionOutcome::close();
}

// The desktop's counterparts of hiding the desktop icons and restarting the file manager or the
// panel, found in the last snapshot; where this desktop has none, the row says so in its place.
QList<ResultItem> DeviceCommands::desktopRows() const
{
    QList<ResultItem> items;
    auto* self = const_cast<DeviceCommands*>(this);
    const QPointer<DeviceCommands> guard(self);
    const LauncherHandle handle = m_model ? m_model->handle() : LauncherHandle();
    // Both the rows and their work use this pointer, captured by value. When it is null, all three
    // desktop rows are still listed, as unavailable ones.
    const auto shell = m_services->desktopShell;
    const DesktopShell::State& state = m_state.shell;

    const QString iconsTitle = QStringLiteral("Toggle Desktop Icons");
    const ItemIcon iconsIcon = ItemIcon::symbol(QStringLiteral("menubar.dock.rectangle"), QStringLiteral("gray"));
    const QStringList iconsKeywords { QStringLiteral("clean desktop"), QStringLiteral("hide icons"), QStringLiteral("presentation") };
    // Needs the shell for acting and the snapshot's word that this desktop has icons to toggle.
    if (shell && state.desktopIcons) {
        items.append(row(QStringLiteral("dev.desktopicons"), iconsTitle, QStringLiteral("Hide clutter for screen sharing"),
            QStringLiteral("menubar.dock.rectangle"), QStringLiteral("gray"), QStringLiteral("System"), iconsKeywords,
            { action(QStringLiteral("Toggle"), QStringLiteral("eye.slash"), [guard, shell, iconsTitle] {
                if (!guard)
                    return ActionOutcome::close();
                return guard->closeAndRun(iconsTitle, [shell]() -> std::expected<void, SystemActionError> {
                    // closeAndRun takes just success or an error, so only the error is passed on
                    // from the shell's result.
                    if (auto toggled = shell->toggleDesktopIcons(); !toggled)
                        return std::unexpected(toggled.error());
                    return {};
                });
            }) }));
    } else {
        items.append(unavailableRow(handle, QStringLiteral("dev.desktopicons"), iconsTitle, iconsIcon, QStringLiteral("System"),
            iconsKeywords, DesktopShell::desktopIconsRequirement()));
    }

    struct Restart {
        QString id;
        QString title;
        QString symbol;
        QStringList keywords;
        // The program found by the last snapshot, or empty if there was none. It decides between a
        // working row and an unavailable one with the text in needs.
        std::optional<DesktopShell::Program> program;
        QString needs;
    };
    // Built anew on each call, unlike the table in fixedRows, because the programs come from the
    // current snapshot.
    const QList<Restart> restarts {
        { QStringLiteral("dev.restartfinder"), QStringLiteral("Restart Files"), QStringLiteral("arrow.clockwise"),
            { QStringLiteral("relaunch finder"), QStringLiteral("relaunch files"), QStringLiteral("file manager") },
            state.fileManager, DesktopShell::fileManagerRequirement() },
        { QStringLiteral("dev.restartdock"), QStringLiteral("Restart Panel"), QStringLiteral("dock.rectangle"),
            { QStringLiteral("relaunch dock"), QStringLiteral("launchpad"), QStringLiteral("relaunch panel"), QStringLiteral("taskbar") },
            state.panel, DesktopShell::panelRequirement() },
    };
    for (const Restart& restart : restarts) {
        if (!shell || !restart.program) {
            items.append(unavailableRow(handle, restart.id, restart.title, ItemIcon::symbol(restart.symbol, QStringLiteral("blue")),
                QStringLiteral("System"), restart.keywords, restart.needs));
            continue;
        }
        // The title and the program are copied into the action. The list they come from is gone
        // when this function returns, long before the user presses Return.
        items.append(row(restart.id, restart.title, std::nullopt, restart.symbol, QStringLiteral("blue"), QStringLiteral("System"),
            restart.keywords,
            { action(restart.title, QStringLiteral("arrow.clockwise"), [guard, shell, title = restart.title, program = *restart.program] {
                if (!guard)
                    return ActionOutcome::close();
                return guard->closeAndRun(title, [shell, program] { return shell->restart(program); });
            }) }));
    }
    return items;
}

// Builds an on/off row for three cases. With isOn true, Wi-Fi gives "Turn Wi-Fi Off", "Wi-Fi is
// on" and the accessory "On"; false gives the reverse; an unknown state gives "Toggle Wi-Fi" with
// neither subtitle nor accessory.
ResultItem DeviceCommands::toggle(const QString& id, const QString& name, const QString& symbol, const QString& color,
    std::optional<bool> isOn, const QStringList& keywords, std::function<void(bool)> set) const
{
    ResultItem item = row(id,
        isOn ? (*isOn ? QStringLiteral("Turn ") + name + QStringLiteral(" Off") : QStringLiteral("Turn ") + name + QStringLiteral(" On"))
             : QStringLiteral("Toggle ") + name,
        isOn ? std::optional(name + QStringLiteral(" is ") + onOff(*isOn)) : std::nullopt, symbol, color, QStringLiteral("Toggle"),
        QStringList { name.toLower() } + keywords, {});
    if (isOn)
        item.accessory = *isOn ? QStringLiteral("On") : QStringLiteral("Off");
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    // The target is fixed when the row is built, so pressing it again before the rows are rebuilt
    // asks for the same state and does not switch back. An unknown state counts as off, so its
    // action turns the device on.
    const bool next = !isOn.value_or(false);
    item.actions.append(action(next ? QStringLiteral("Turn On") : QStringLiteral("Turn Off"), symbol, [self, name, next, set] {
        set(next);
        if (self && self->m_model) {
            // Names the state that was asked for, since the setter returns no result. The delayed
            // refresh then shows what the device really did.
            self->m_model->showToast(name + u' ' + onOff(next));
            self->refreshLater();
        }
        return ActionOutcome::stay();
    }));
    return item;
}

// Reads a volume command such as "vol 30" or "Volume 45%". Text without a number, or with anything
// after it, is not a volume command and gives no value.
std::optional<int> DeviceCommands::volumeLevel(const QString& query)
{
    // The anchors make the whole query count, and one to three digits keep the number small enough
    // for an int. The spaces around the query are removed first, because the pattern allows none
    // at its ends.
    static const QRegularExpression pattern(QStringLiteral("^(volume|vol)\\s+\\d{1,3}%?$"));
    QString text = query.toLower();
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    // Neither "volume" nor "vol" contains a digit, so collecting the digits of the whole text
    // yields exactly the number, without the percent sign.
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Three digits reach 999, so "vol 250" becomes 100 and does not fail.
    return std::clamp(number, 0, 100);
}

// Depends on what is typed, so it is not part of deviceCommands. A query that is no volume command
// gives no row.
std::optional<ResultItem> DeviceCommands::volumeItem(const QString& query) const
{
    const std::optional<int> level = volumeLevel(query);
    if (!level)
        return std::nullopt;
    const QPointer<DeviceCommands> self(const_cast<DeviceCommands*>(this));
    const int percent = *level;
    // The command was understood but cannot be carried out. The row keeps its id, title and symbol
    // and names the sound server it needs.
    if (!m_state.hasSound)
        return unavailableRow(m_model ? m_model->handle() : LauncherHandle(), QStringLiteral("dev.volume"),
            QStringLiteral("Set Volume to %1%").arg(percent),
            ItemIcon::symbol(percent > 0 ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"),
                QStringLiteral("pink")),
            QStringLiteral("Audio"), {}, soundRequirement);
    return row(QStringLiteral("dev.volume"), QStringLiteral("Set Volume to %1%").arg(percent), std::nullopt,
        percent > 0 ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"), QStringLiteral("pink"),
        QStringLiteral("Audio"), {}, { action(QStringLiteral("Set Volume"), QStringLiteral("speaker.wave.2"), [self, percent] {
            if (self) {
                const auto services = self->m_services;
                self->inBackground<bool>([services, percent] { return services->devices.audio->setOutputVolume(percent); },
                    [percent](bool set) {
                        // A refusal is only logged; the action closes the panel without waiting
                        // for the result.
                        if (!set)
                            qCWarning(lcDevices, "Vantrel: the volume could not be set to %d%%", percent);
                    });
            }
            return ActionOutcome::close();
        }) });
}

QString DeviceCommands::bluetoothSymbol(const QString& name)
{
    // Lower case on this side only, so the needles in the table have to be written in lower case.
    const QString lower = name.toLower();
    // The first match wins, so the longer names must come first. "AirPods Pro" also contains
    // "airpods" and would get the general symbol if that rule stood above its own.
    static const QList<std::pair<QStringList, QString>> rules {
        { { QStringLiteral("airpods max") }, QStringLiteral("airpodsmax") },
        { { QStringLiteral("airpods pro") }, QStringLiteral("airpodspro") },
        { { QStringLiteral("airpods") }, QStringLiteral("airpods") },
        { { QStringLiteral("keyboard") }, QStringLiteral("keyboard") },
        { { QStringLiteral("mouse") }, QStringLiteral("computermouse") },
        { { QStringLiteral("trackpad") }, QStringLiteral("rectangle.and.hand.point.up.left") },
        { { QStringLiteral("beats"), QStringLiteral("headphone"), QStringLiteral("buds") }, QStringLiteral("headphones") },
    };
    for (const auto& [needles, symbol] : rules) {
        for (const QString& needle : needles) {
            if (lower.contains(needle))
                return symbol;
        }
    }
    // The general Bluetooth symbol, for names that match no rule, including an empty one.
    return QStringLiteral("dot.radiowaves.left.and.right");
}

// Guesses from the name alone, so a home network called "Galaxy" counts as a hotspot too. That is
// harmless as long as the result affects only the words and symbol of the row.
bool DeviceCommands::isHotspot(const QString& network)
{
    const QString lower = network.toLower();
    for (const char* word : { "iphone", "hotspot", "galaxy", "pixel" }) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QString DeviceCommands::hex(const QColor& color)
{
    // Converted first because the color may be held in another model, such as HSV, while the
    // channels below are read as RGB.
    const QColor srgb = color.toRgb();
    // Clamping keeps the result within 0 to 255, so it fits in two hex digits. Half intensity
    // gives about 127.5, which rounds to 128, or 80 in hex; full red with half green and no blue
    // becomes "#FF8000".
    const auto channel = [](float value) { return static_cast<int>(std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    // The width of 2 and the fill character keep leading zeros; without them a channel value of 10
    // would give one digit and the text would be too short for a colour.
    return QStringLiteral("#%1%2%3")
        .arg(channel(srgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(channel(srgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(channel(srgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}
