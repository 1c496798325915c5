/*
 * Drives the onboarding pages and keeps their permission states current. While the window is
 * shown, a timer calls refresh(), which runs the checks in m_services, stores the answers in
 * flags, copies them to the rows with updateRows() and announces statesChanged. Bluetooth and the
 * motion preference are checked on worker threads and their answers arrive later. The allow
 * functions run a single check on request and can also explain why something is missing. Page
 * moves go through go() and setPage(), and are refused while a shortcut is being recorded.
 */
#include "VantrelLauncher/Onboarding/OnboardingModel.h"

#include "LauncherCore/Dictation/DictationTrigger.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Support/WhenReady.h"
#include "Platform/Devices/Bluetooth.h"
#include "Platform/Permissions/Automation.h"
#include "Platform/Backends/PlatformInterface.h"
#include "VantrelLauncher/Dictation/DictationController.h"
#include "VantrelLauncher/Dictation/DictationEngine.h"

#include <QFuture>
#include <utility>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Id = OnboardingPermissionRows::Id;

const QString screenMissing = QStringLiteral("Needs an X11 session: log in to one to let AI see a window.");
const QString bluetoothMissing
    = QStringLiteral("No Bluetooth adapter found. Start the Bluetooth service (bluetoothd) or plug an adapter in.");
const QString microphoneMissing = QStringLiteral("No microphone found. Plug one in or turn it on in the sound settings.");

// The caps of the modifiers, in the order the stored form writes them.
constexpr std::pair<std::uint32_t, const char*> modifierCaps[] {
    { Shortcut::control, "Ctrl" },
    { Shortcut::option, "Alt" },
    { Shortcut::shift, "Shift" },
    { Shortcut::command, "Super" },
};

// A check nobody gave finds nothing.
OnboardingModel::Services withDefaults(OnboardingModel::Services services)
{
    // The model calls these checks without testing them, and calling an empty std::function
    // throws. The finish callback is not filled in here, so primary() tests it before the call.
    const auto no = [] { return false; };
    if (!services.accessibility)
        services.accessibility = no;
    if (!services.accessibilityProblem)
        services.accessibilityProblem = [] { return QString(); };
    if (!services.microphone)
        services.microphone = no;
    if (!services.screen)
        services.screen = no;
    if (!services.bluetooth)
        services.bluetooth = no;
    if (!services.automation)
        services.automation = no;
    if (!services.reducedMotion)
        services.reducedMotion = [] { return std::optional<bool>(); };
    return services;
}

} // namespace

OnboardingModel::Services OnboardingModel::sessionServices(std::shared_ptr<PlatformInterface> platform)
{
    // Each lambda holds its own share of the platform, so it outlives a check still running on a
    // worker thread.
    Services services;
    services.accessibility = [platform] { return platform->isAccessibilityTrusted(); };
    services.accessibilityProblem = [platform] { return platform->accessibilityProblem(); };
    services.microphone = &DictationEngine::requestPermissions;
    services.screen = [platform] { return platform->canCaptureScreen(); };
    services.bluetooth = [platform] { return platform->createBluetooth()->read().hasAccess; };
    services.automation = &Automation::allAllowed;
    services.reducedMotion = [platform] { return platform->prefersReducedMotion(); };
    return services;
}

// The recorder and the key setup are built from m_services, not from the moved-from argument, so
// m_services has to be declared before both in the class.
OnboardingModel::OnboardingModel(Preferences& preferences, Services services, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_services(withDefaults(std::move(services)))
    , m_rows(new OnboardingPermissionRows(this))
    , m_recorder(new ShortcutRecorderModel(preferences, &Preferences::launcherShortcut, &Preferences::setLauncherShortcut,
                                           m_services.recorder, this))
    , m_keySetup(new KeySetupModel(preferences, m_services.keySetup, this))
    , m_header(new LaserHeaderModel(this))
{
    // The first states, read once as the window is made; automation and Bluetooth are learnt at
    // the first refresh.
    m_accessibilityGranted = m_services.accessibility();
    m_microphoneGranted = m_services.microphone();
    m_screenAllowed = m_services.screen();
    updateRows();

    // The header waits for the desktop's motion preference; motion is on unless it says otherwise.
    whenReady(QtConcurrent::run(m_services.reducedMotion), this, [this](std::optional<bool> reduced) {
        m_header->setMotionPreference(reduced.value_or(false));
    });

    // Sets the interval without starting the timer; setShown() starts and stops it.
    m_timer.setInterval(refreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &OnboardingModel::refresh);
    connect(&preferences, &Preferences::launcherShortcutChanged, this, &OnboardingModel::shortcutChanged);
    // Whether the shortcut could be had changes with each registration.
    connect(m_recorder, &ShortcutRecorderModel::changed, this, &OnboardingModel::shortcutChanged);
    connect(&preferences, &Preferences::dictationTriggerChanged, this, &OnboardingModel::triggerChanged);
    connect(&preferences, &Preferences::selectedProviderIDChanged, this, &OnboardingModel::statesChanged);
    connect(&preferences, &Preferences::modelByProviderChanged, this, &OnboardingModel::statesChanged);
}

OnboardingModel::~OnboardingModel()
{
    m_timer.stop();
    // Ends a recording while this object's own members still exist; child objects are deleted
    // later, in ~QObject.
    m_recorder->stop();
}

QString OnboardingModel::primaryLabel() const
{
    switch (m_page) {
    case Page::welcome:
        return QStringLiteral("Get Started");
    case Page::done:
        return QStringLiteral("Open Vantrel");
    default:
        return QStringLiteral("Continue");
    }
}

QStringList OnboardingModel::keycaps() const
{
    return keycaps(m_preferences.launcherShortcut());
}

QStringList OnboardingModel::keycaps(const Shortcut& shortcut)
{
    QStringList caps;
    // Follows the table's order, not the order the keys were pressed: control and shift together
    // give "Ctrl", "Shift" and then the key. A cap for the key is always appended, so the list is
    // never empty.
    for (const auto& [modifier, name] : modifierCaps) {
        if (shortcut.modifiers & modifier)
            caps << QString::fromLatin1(name);
    }
    // The key's own cap, also when the stored key has no name.
    caps << (Shortcut::keyName(shortcut.keyCode).isEmpty() ? QString() : Shortcut::linuxKeyName(shortcut.keyCode));
    return caps;
}

QString OnboardingModel::welcomeText() const
{
    const QString keys = m_preferences.launcherShortcut().linuxDisplay();
    // The problem continues a sentence here, so it is put in lower case. The text then points to
    // recording another shortcut instead of telling the user to press one that does not work.
    if (const QString problem = shortcutProblem(); !problem.isEmpty())
        return keys + QStringLiteral(" does not work: ") + problem.toLower()
            + QStringLiteral(". Record another shortcut below to search, run commands, ask AI and more from anywhere.");
    return QStringLiteral("Press ") + keys
        + QStringLiteral(" from anywhere to search, run commands, ask AI and more. Setup takes a minute.");
}

QString OnboardingModel::doneText() const
{
    // The key's name stays on one line.
    QString trigger = DictationController::keyLabel(m_preferences.dictationTrigger());
    trigger.replace(u' ', QChar(0x00A0));
    const QString keys = m_preferences.launcherShortcut().linuxDisplay();
    if (const QString problem = shortcutProblem(); !problem.isEmpty())
        return keys + QStringLiteral(" does not work: ") + problem.toLower()
            + QStringLiteral(". Record another below to open Vantrel from anywhere. Hold ") + trigger
            + QStringLiteral(" to dictate.");
    return QStringLiteral("Press ") + keys + QStringLiteral(" now to open Vantrel. Hold ") + trigger
        + QStringLiteral(" to dictate.");
}

QString OnboardingModel::shortcutProblem() const
{
    return m_recorder->problem();
}

QString OnboardingModel::stepLabel() const
{
    // The page index counts from 0 and the label from 1, so index 2 reads as step 3.
    return QStringLiteral("Step %1 of %2").arg(pageIndex() + 1).arg(pageCount());
}

QString OnboardingModel::dictationTitle() const
{
    return QStringLiteral("hold ") + DictationController::keyLabel(m_preferences.dictationTrigger()) + QStringLiteral(" and talk");
}

QStringList OnboardingModel::triggerLabels()
{
    QStringList labels;
    // Keeps the order of allCases(), which triggerIndex() and setTriggerIndex() also use; sorting
    // the labels alone would make a choice select the wrong trigger.
    for (const DictationTrigger trigger : DictationTrigger::allCases())
        labels << DictationController::keyLabel(trigger);
    return labels;
}

int OnboardingModel::triggerIndex() const
{
    // Gives -1 when the stored trigger is not among the cases.
    return int(DictationTrigger::allCases().indexOf(m_preferences.dictationTrigger()));
}

void OnboardingModel::setTriggerIndex(int index)
{
    const QList<DictationTrigger> triggers = DictationTrigger::allCases();
    // An index outside the list, such as -1 for no selection, leaves the stored trigger unchanged.
    if (index < 0 || index >= triggers.size())
        return;
    m_preferences.setDictationTrigger(triggers.at(index));
}

QString OnboardingModel::microphoneDetail() const
{
    // The missing-microphone text waits until the user has asked once. After that it also appears
    // if a later refresh finds the microphone gone.
    return !m_microphoneGranted && m_microphoneAsked ? microphoneMissing : QStringLiteral("Used only while you hold the key.");
}

QString OnboardingModel::connectedTitle() const
{
    return QStringLiteral("Connected to ") + m_preferences.selectedProvider().name;
}

QString OnboardingModel::connectedDetail() const
{
    return m_preferences.model(m_preferences.selectedProvider());
}

void OnboardingModel::go(int step)
{
    // The range is checked on the plain number, before it becomes a Page. From index 0 a step of
    // -1 gives -1 and is ignored, so the first page has no way back and the last no way on.
    const int next = int(m_page) + step;
    if (next < 0 || next >= pageCount())
        return;
    setPage(Page(next));
}

void OnboardingModel::setPage(Page page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void OnboardingModel::primary()
{
    // Tested before the page, so a recording holds back finishing as well as moving on.
    if (m_recorder->recording())
        return;
    if (m_page == Page::done) {
        if (m_services.finish)
            m_services.finish();
        return;
    }
    go(+1);
}

void OnboardingModel::back()
{
    if (m_recorder->recording())
        return;
    go(-1);
}

void OnboardingModel::allow(int rowId)
{
    // An id that matches no case runs no check, but the rows are still updated and statesChanged
    // still goes out.
    switch (Id(rowId)) {
    case Id::accessibility:
        m_accessibilityGranted = m_services.accessibility();
        // The reason is set on request; refresh() updates whether this row is done without giving
        // a reason, so an untouched row carries no complaint.
        m_rows->setMissing(Id::accessibility, m_accessibilityGranted ? QString() : m_services.accessibilityProblem());
        break;
    case Id::clipboard:
        // There is no check to run; updateRows() below asks clipboardAllowed() again.
        break;
    case Id::systemCommands:
        m_automationAllowed = m_services.automation();
        break;
    case Id::screen:
        m_screenAllowed = m_services.screen();
        m_rows->setMissing(Id::screen, m_screenAllowed ? QString() : screenMissing);
        break;
    case Id::bluetooth:
        // The answer comes later through applyBluetooth(), so the update below still shows the
        // last known Bluetooth state.
        checkBluetooth(true);
        break;
    }
    updateRows();
    emit statesChanged();
}

void OnboardingModel::allowMicrophone()
{
    m_microphoneGranted = m_services.microphone();
    // Set whether or not access was granted, since microphoneDetail() needs both facts. No row is
    // updated because updateRows() has none for the microphone.
    m_microphoneAsked = true;
    emit statesChanged();
}

void OnboardingModel::refresh()
{
    // These checks run on the calling thread, at every timer tick while the window is shown, so a
    // slow one would hold up the window. Bluetooth alone goes to a worker.
    m_accessibilityGranted = m_services.accessibility();
    m_microphoneGranted = m_services.microphone();
    m_screenAllowed = m_services.screen();
    m_aiConnected = !m_preferences.configuredProviders().isEmpty();
    m_automationAllowed = m_services.automation();
    checkBluetooth(false);
    updateRows();
    emit statesChanged();
}

void OnboardingModel::checkBluetooth(bool askedByUser)
{
    // Noted before the early return, so a request made during a background look is not lost. If
    // refresh() started a look and the user then asks, that look's answer counts as the reply to
    // the user.
    m_bluetoothAsked = m_bluetoothAsked || askedByUser;
    // One look at a time: the system bus may be slow to answer.
    if (m_bluetoothPending)
        return;
    m_bluetoothPending = true;
    // The flag set above must be cleared by applyBluetooth(), otherwise no further look would
    // start.
    whenReady(QtConcurrent::run(m_services.bluetooth), this, [this](bool available) { applyBluetooth(available); });
}

void OnboardingModel::applyBluetooth(bool available)
{
    m_bluetoothPending = false;
    m_bluetoothAllowed = available;
    // Reads the request and clears it in one step, so it counts for one answer.
    const bool asked = std::exchange(m_bluetoothAsked, false);
    // A negative answer nobody asked for leaves the row's reason alone: it neither adds a
    // complaint nor wipes one the user has already been given. A positive answer clears the reason
    // in either case.
    if (asked || available)
        m_rows->setMissing(Id::bluetooth, available ? QString() : bluetoothMissing);
    updateRows();
    emit statesChanged();
}

void OnboardingModel::updateRows()
{
    // The rows get their state pushed from here, so a change to one of these flags has to be
    // followed by this call.
    m_rows->setDone(Id::accessibility, m_accessibilityGranted);
    m_rows->setDone(Id::clipboard, clipboardAllowed());
    m_rows->setDone(Id::systemCommands, m_automationAllowed);
    m_rows->setDone(Id::screen, m_screenAllowed);
    m_rows->setDone(Id::bluetooth, m_bluetoothAllowed);
}

void OnboardingModel::setShown(bool shown)
{
    // A repeated call must not restart the timer or run the checks again.
    if (m_shown == shown)
        return;
    m_shown = shown;
    m_header->setRunning(shown);
    if (shown) {
        // Checks at once, so the window does not show old states for a whole interval before the
        // first tick.
        refresh();
        m_timer.start();
    } else {
        m_timer.stop();
        // A hidden window must not go on recording a shortcut. A Bluetooth look already under way
        // is not cancelled, and its answer still updates the rows.
        m_recorder->stop();
    }
    // Sent last, so listeners find the header, the timer and the recorder already switched over.
    emit shownChanged();
}
