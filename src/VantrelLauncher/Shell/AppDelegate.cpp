/*
 * Starts the launcher program and joins its parts. start opens the clipboard history, builds the
 * launcher, the recorder and dictation, hooks up the preference callbacks and then registers
 * shortcuts, snippets and the tray, so that what those reach already exists. After that, control
 * arrives through hot keys, tray entries, callbacks and a timer, which lead to the same show and
 * configure methods. The windows share one QML engine, and snippet expansion and dictation share
 * one key listener. Closures handed to longer-lived objects hold a QPointer and do nothing once
 * the delegate is gone.
 */
#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/FileSearch/FileSearchRunner.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "LauncherCore/Windows/WindowLayout.h"
#include "Platform/Backends/PlatformInterface.h"
#include "Platform/Capture/ScreenOverlay.h"
#include "Platform/Clipboard/ClipboardMonitor.h"
#include "Platform/Devices/LocalAddress.h"
#include "Platform/Devices/PublicAddress.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/Input/KeyListener.h"
#include "Platform/Launcher/DesktopLauncherPlatform.h"
#include "Platform/Paste/SelectionReader.h"
#include "Platform/Permissions/PermissionNotifier.h"
#include "Platform/System/DesktopNotification.h"
#include "Platform/System/LinuxSystemActions.h"
#include "Platform/System/Shell.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Windows/WindowManager.h"
#include "Platform/Windows/WindowTracker.h"
#include "VantrelLauncher/Commands/CommandCatalogue.h"
#include "VantrelLauncher/Commands/DeviceCommands.h"
#include "VantrelLauncher/Dictation/DictationController.h"
#include "VantrelLauncher/Dictation/DictationEngine.h"
#include "VantrelLauncher/Dictation/DictationPillPreview.h"
#include "VantrelLauncher/Dictation/DictationServices.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Launcher/LauncherPanelAdapter.h"
#include "VantrelLauncher/Note/NoteController.h"
#include "VantrelLauncher/Onboarding/OnboardingWindow.h"
#include "VantrelLauncher/QuickLook/QuickLook.h"
#include "VantrelLauncher/Settings/SettingsWindow.h"
#include "VantrelLauncher/Shell/MessageBoxConfirm.h"
#include "VantrelLauncher/Shell/PlatformBackends.h"
#include "VantrelLauncher/Shell/StatusMenu.h"
#include "VantrelLauncher/Shell/ViewRenderer.h"
#include "VantrelLauncher/Typing/SnippetExpander.h"
#include "VantrelLauncher/Typing/TypingDesk.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "VantrelCore/SystemMetrics/ProcessControl.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QUrl>

Q_LOGGING_CATEGORY(lcApp, "com.vantrel.launcher.app")

namespace {

// No value means the key is absent. A key stored with an empty text still counts as present, so an
// empty debugShow is enough to open the launcher.
std::optional<QString> settingText(const char* key)
{
    const QSettings settings;
    if (!settings.contains(QLatin1String(key)))
        return std::nullopt;
    return settings.value(QLatin1String(key)).toString();
}

LauncherMode debugMode(const QString& name)
{
    if (name == QLatin1String("clipboard"))
        return LauncherMode::clipboard();
    if (name == QLatin1String("ai"))
        return LauncherMode::aiChat();
    if (name == QLatin1String("monitor"))
        return LauncherMode::monitor();
    if (name == QLatin1String("files"))
        return LauncherMode::files();
    if (name == QLatin1String("snippets"))
        return LauncherMode::snippets();
    if (name == QLatin1String("selection"))
        return LauncherMode::aiSelection(QStringLiteral("Their going to the meeting tomorow, can you send the notes?"));
    // An unknown or empty name ends up here, which lets the caller pass an empty text for “just
    // open it”.
    return LauncherMode::root();
}

// The devices of this computer: the sound server, the desktop's settings and the network.
DeviceCommands::Services deviceServices(const std::shared_ptr<PlatformInterface>& platform, SystemActions* system,
                                        QObject* owner)
{
    DeviceCommands::Services services;
    services.devices.audio = platform->createAudioDevices();
    services.devices.bluetooth = platform->createBluetooth();
    services.devices.network = platform->createNetwork();
    services.devices.battery = platform->createBattery();
    // The platform's answer wins, also when it is false; the system actions are asked only if the
    // platform has none and they report dark mode as available. No value means unknown. `system`
    // is held as a bare pointer and must outlive these services.
    services.devices.darkMode = [platform, system]() -> std::optional<bool> {
        if (const std::optional<bool> dark = platform->prefersDarkMode())
            return dark;
        return system->isDarkModeAvailable() ? system->readDarkMode() : std::nullopt;
    };
    services.devices.localIP = &LocalAddress::current;
    services.system = system;
    services.desktopShell = std::make_shared<DesktopShell>(SystemEnvironment::current());
    services.publicAddress = new PublicAddress(PublicAddress::defaultService(), PublicAddress::defaultTimeout, owner);
    // Both functions stay empty where the platform cannot pick from the screen. Calling an empty
    // std::function throws, so they have to be tested before use.
    if (platform->canPickFromScreen()) {
        services.pickColor = [](std::function<void(std::optional<QColor>)> picked) { ScreenOverlay::pickColor(std::move(picked)); };
        services.captureArea = [](std::function<void(std::optional<QImage>)> captured) {
            ScreenOverlay::selectArea(std::move(captured));
        };
    }
    services.writeImage = [](const QImage& image) { QGuiApplication::clipboard()->setImage(image); };
    services.openBatterySettings = [] {
        // The power page of whichever desktop's settings program is installed.
        const std::pair<const char*, QStringList> programs[] {
            { "gnome-control-center", { QStringLiteral("power") } },
            { "systemsettings", { QStringLiteral("kcm_powerdevilprofilesconfig") } },
            { "xfce4-power-manager-settings", {} },
            { "cinnamon-settings", { QStringLiteral("power") } },
            { "mate-power-preferences", {} },
        };
        // Tried in order until one starts. A program that is installed but fails to start does not
        // end the search, and when none starts the function returns without a message.
        for (const auto& [program, arguments] : programs) {
            const QString path = QStandardPaths::findExecutable(QLatin1String(program));
            if (!path.isEmpty() && Shell::run(path, arguments))
                return;
        }
    };
    return services;
}

} // namespace

AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_preferences(Preferences::shared())
    , m_backends(PlatformBackends::session())
    , m_engine(std::make_unique<QQmlEngine>())
{
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // The import path and the view support are in place before the note controller, the first user
    // of the engine, receives it.
    ViewSupport::install(*m_engine);
    m_note = std::make_unique<NoteController>(m_engine.get(), new NoteModel);
    // Created before the snippet expander, which takes it by reference; start passes the same
    // listener to dictation.
    m_keyListener = m_backends->createKeyListener();
    m_snippetExpander = std::make_unique<SnippetExpander>(*m_keyListener, TypingDesk::system(), LauncherClock::system());
    // Only the interval is set here. The timer starts at the end of applyDeveloperKeys, when tick
    // has something to configure.
    m_permissionTimer.setInterval(permissionInterval);
    connect(&m_permissionTimer, &QTimer::timeout, this, &AppDelegate::tick);
}

AppDelegate::~AppDelegate()
{
    // The windows go first, while the clipboard store and the confirmation object whose bare
    // pointers the settings were given still exist.
    m_onboarding.reset();
    m_settings.reset();
    // The hot key center and the preferences are shared objects that can live on after this one,
    // so the grabs and callbacks placed on them are taken back.
    HotKeyCenter::shared().unregisterAll();
    m_preferences.onShortcutsChanged = nullptr;
    m_preferences.onSnippetsChanged = nullptr;
    m_preferences.onMenuBarChanged = nullptr;
    m_preferences.onDictationChanged = nullptr;
}

bool AppDelegate::start()
{
    // 1. The clipboard history. A damaged file is set aside and a newer version's file is left
    //    alone, each with one message; only a history that cannot be opened at all stops the program.
    auto store = ClipboardStore::openOrSetAside(LauncherPaths::file(QStringLiteral("clipboard.sqlite")));
    // Returns before anything else is built: the model, the recorder and dictation all need the
    // store.
    if (!store) {
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Vantrel"),
                          QStringLiteral("Vantrel couldn't open its clipboard database."));
        alert.setInformativeText(store.error().description());
        alert.exec();
        return false;
    }
    // Only the store member is moved out, so the notice beside it can still be read on the next
    // line.
    m_clipboard = std::move(store->store);
    if (store->notice)
        showClipboardNotice(*store->notice);

    // 2. The launcher's model, its commands and the panel controller.
    buildLauncher();

    // 3. The clipboard history's recorder, then dictation, which records into it.
    startClipboardMonitor();
    if (m_options.speechGrammarPath.isEmpty())
        m_dictation = std::make_unique<DictationServices>(m_preferences, *m_clipboard, *m_keyListener, m_engine.get());
    else
        m_dictation = std::make_unique<DictationServices>(
            m_preferences, *m_clipboard, *m_keyListener, m_engine.get(),
            std::make_unique<DictationEngine>(SpeechRecognizer::create({ m_options.speechGrammarPath }),
                                              MicrophoneCapture::create()));

    // 4. Settings changes and the permissions notice.
    QPointer<AppDelegate> self(this);
    m_preferences.onShortcutsChanged = [self] {
        if (!self)
            return;
        // Registering comes before the tray, because the labels ask the center which keys were
        // refused, and that has to be the result of this attempt.
        self->registerShortcuts();
        // The tray shows the keys, and which of them could not be had.
        self->configureStatusItem();
    };
    connect(&PermissionNotifier::shared(), &PermissionNotifier::needsPermissions, this, [this] {
        qCWarning(lcApp).noquote() << "Vantrel: a permission is missing:" << m_backends->accessibilityProblem();
        showOnboarding();
    });
    m_preferences.onSnippetsChanged = [self] {
        if (self)
            self->configureSnippets();
    };
    m_preferences.onMenuBarChanged = [self] {
        if (self)
            self->configureStatusItem();
    };
    // Set after m_dictation was built, so dictation(), which is null before that, needs no test in
    // the callback.
    m_preferences.onDictationChanged = [self] {
        if (self)
            self->dictation()->configure();
    };
    // A setting or list the user changed that could not be stored must not pass unseen, nor a
    // snippet that could not be inserted.
    connect(&m_preferences, &Preferences::saveFailed, this, &AppDelegate::showNotice);
    connect(m_snippetExpander.get(), &SnippetExpander::notice, this, &AppDelegate::showNotice);

    // 5. Shortcuts, snippets, the tray.
    registerShortcuts();
    configureSnippets();
    configureStatusItem();
    dictation()->configure();

    // 6. The first window, or a developer render.
    m_started = true;
    // Comes after registerShortcuts, as it may announce that the launcher's key was refused, which
    // is known only once registration was tried.
    applyDeveloperKeys();

    // Which AI providers hold a key is asked when the launcher lists its rows; learn it ahead.
    QTimer::singleShot(0, this, &AppDelegate::warmKeyring);
    // The selections' readers learn their owners ahead of the first paste or selection read.
    SelectionSnapshots::clipboard();
    SelectionSnapshots::primary();
    return true;
}

// Builds in order of need: the model takes the platform, the confirmation and the clipboard store;
// the device commands take the model and the system actions; the catalogue takes the model and
// asks the device commands for items; the panel adapter wraps the model, and the controller takes
// the adapter. The store must be open before this runs, because the model receives its bare
// pointer.
void AppDelegate::buildLauncher()
{
    // Quitting the running window manager from the monitor or the commands could end the session.
    if (const auto manager = m_backends->windowManager())
        ProcessControl::setWindowManager(manager->first, manager->second);
    QuickLook::shared().setEngine(m_engine.get());
    m_system = std::make_unique<LinuxSystemActions>();
    m_platform = std::make_unique<DesktopLauncherPlatform>(
        [](const QUrl& file) { QuickLook::shared().show(file); });
    m_confirm = std::make_unique<MessageBoxConfirm>();

    LauncherModel::Services services;
    services.platform = m_platform.get();
    services.confirm = m_confirm.get();
    m_model = std::make_unique<LauncherModel>(m_preferences, m_clipboard.get(), std::move(services));
    QPointer<AppDelegate> self(this);
    // The model reaches windows and the note through these handlers, so it needs no knowledge of
    // this class.
    m_model->setOpenSettingsHandler([self] {
        if (self)
            self->showSettings();
    });
    m_model->setToggleNoteHandler([self] {
        if (self)
            self->toggleNote();
    });
    m_model->setRunCommandOnSelectionHandler([self](const AICommand& command) {
        if (self)
            self->runCommandOnSelection(command);
    });

    m_devices = std::make_unique<DeviceCommands>(*m_model, deviceServices(m_backends, m_system.get(), this));
    // This closure and the ones below hold bare pointers to the device commands and the catalogue.
    // Neither may be replaced or destroyed while the model can still call them.
    m_model->setVolumeItem([devices = m_devices.get()](const QString& query) { return devices->volumeItem(query); });
    m_model->setDeviceStateReader(
        [devices = m_devices.get()](std::function<void()> done) { devices->readStateAfterOpening(std::move(done)); });

    CommandCatalogue::Services commands;
    commands.system = m_system.get();
    commands.deviceItems = [devices = m_devices.get()] { return devices->deviceCommands(); };
    commands.fileManagerID = CommandCatalogue::defaultFileManagerID();
    m_catalogue = std::make_unique<CommandCatalogue>(*m_model, std::move(commands));
    m_model->setCommandItems([catalogue = m_catalogue.get()] { return catalogue->commandItems(); });

    m_panelModel = std::make_unique<LauncherPanelAdapter>(*m_model);
    m_launcher = std::make_unique<LauncherController>(m_engine.get(), m_panelModel.get());
}

void AppDelegate::startClipboardMonitor()
{
    Preferences& preferences = m_preferences;
    // Passed as a function and not as values: a call reads the preferences as they are at that
    // moment, so a changed retention or ignore list needs no new monitor.
    auto settings = [&preferences] {
        return ClipboardRecorderSettings { preferences.clipboardEnabled(), preferences.clipboardIgnoredApps(),
                                           preferences.clipboardRetention() };
    };
    auto frontmost = [] {
        ClipboardSource source;
        // With no application in front, the source stays as constructed. Known parts are filled in
        // one by one, so an application without a name can still be told by its id or window
        // class.
        if (const auto application = WindowTracker::shared().frontmostApplication()) {
            if (!application->name.isEmpty())
                source.name = application->name;
            if (!application->applicationId.isEmpty())
                source.bundleID = application->applicationId;
            // Both names are kept when present: instance “editor” and class “Editor” give two
            // entries, an empty instance leaves one.
            for (const QByteArray& part : { application->windowInstance, application->windowClass })
                if (!part.isEmpty())
                    source.windowClass.append(QString::fromUtf8(part));
        }
        return source;
    };
    if (!m_clipboard)
        return;
    // The recorder starts from the clipboard's current change: what is there at start is not
    // recorded.
    m_clipboardMonitor
        = std::make_unique<ClipboardMonitor>(*m_clipboard, settings, frontmost, m_backends->createClipboardReader());
    QPointer<AppDelegate> self(this);
    // Set before the monitor starts, so that no change goes unreported. The list is refreshed only
    // while the launcher is open in clipboard mode; elsewhere the new entry is not on show.
    m_clipboardMonitor->onChange = [self] {
        if (self && self->m_launcher->isVisible() && self->m_model->mode().kind() == LauncherMode::Kind::clipboard)
            self->m_model->refresh();
    };
    m_clipboardMonitor->start();
}

void AppDelegate::showClipboardNotice(const QString& text)
{
    qCWarning(lcApp).noquote() << "Vantrel:" << text;
    // Not modal: the program goes on starting while the message waits to be read.
    auto* message = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vantrel"),
                                    QStringLiteral("Clipboard history"), QMessageBox::Ok);
    message->setInformativeText(text);
    // Neither a parent nor a member holds the box, so closing it is what frees it.
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->open();
}

// Uses one outlet: the open launcher, else the tray icon, else the log. The menu itself is tested
// too, because notices are connected in start before configureStatusItem has made it.
void AppDelegate::showNotice(const QString& text)
{
    if (m_launcher->isVisible())
        m_model->showFailure(text);
    else if (QSystemTrayIcon* icon = m_statusMenu ? m_statusMenu->icon() : nullptr)
        icon->showMessage(QStringLiteral("Vantrel"), text, QSystemTrayIcon::Warning);
    else
        qCWarning(lcApp).noquote() << "Vantrel:" << text;
}

void AppDelegate::warmKeyring()
{
    QStringList accounts;
    for (const AIProvider& provider : AIProvider::presets() + m_preferences.customProviders()) {
        // Providers that need no key have no account to look up and are left out.
        if (provider.needsKey)
            accounts << provider.keychainAccount();
    }
    // The keyring answers while the program goes on starting; views that list configured
    // providers update when it has.
    Keychain::warmCache(accounts);
}

// Developer settings are tried in a fixed order: onboarding, dictation pill, note, then launcher
// or settings. A render branch returns at once, since the program quits when its picture is done.
// With none of these keys set, the normal first window is shown.
void AppDelegate::applyDeveloperKeys()
{
    if (const auto path = settingText("debugRenderOnboarding")) {
        // Not live: without the recorder and finish services, the rendered window can neither
        // suspend the shortcuts nor mark onboarding as done.
        m_onboarding = makeOnboarding(false);
        const int page = QSettings().value(QStringLiteral("debugOnboardingPage"), 0).toInt();
        // The page is a plain number from the settings, so it is checked before the cast to the
        // enum. A value out of range, such as -1, leaves the model on the page it starts with, and
        // a text that is no number reads as 0.
        if (page >= 0 && page < OnboardingModel::pageCount())
            m_onboarding->model()->setPage(OnboardingModel::Page(page));
        m_onboarding->show();
        renderAndQuit(m_onboarding->window(), *path);
        return;
    }
    if (const auto path = settingText("debugRenderPill")) {
        QQuickView* preview = DictationPillPreview::create(m_engine.get());
        connect(qApp, &QCoreApplication::aboutToQuit, preview, &QObject::deleteLater);
        preview->show();
        renderAndQuit(preview, *path);
        return;
    }
    if (const auto path = settingText("debugRenderNote")) {
        m_note->show();
        renderAndQuit(m_note->panel(), *path);
        return;
    }
    const auto renderLauncher = settingText("debugRenderLauncher");
    // debugRenderLauncher is enough by itself: without debugShow the empty name makes debugMode
    // choose the root list.
    if (const auto show = settingText("debugShow"); show || renderLauncher) {
        m_launcher->show(debugMode(show.value_or(QString())));
        if (const auto query = settingText("debugQuery")) {
            m_model->setQuery(*query);
            m_model->focusField();
        }
        if (const auto typed = settingText("debugType")) {
            int delay = 0;
            // Imitates typing: the first character is due after one interval, the second after
            // two, and so on. A character is added to the query as it stands by then, so the text
            // follows debugQuery if both are set. The model is the timers' context, which cancels
            // those still waiting when it is destroyed.
            for (const QChar c : *typed) {
                delay += int(debugTypeInterval.count());
                QTimer::singleShot(delay, m_model.get(), [model = m_model.get(), c] { model->setQuery(model->query() + c); });
            }
        }
        if (renderLauncher) {
            renderAndQuit(m_launcher->panel(), *renderLauncher);
            return;
        }
    } else if (settingText("debugSettingsTab")) {
        // showSettings creates m_settings, so its window can be used for the render right after.
        showSettings();
        if (const auto path = settingText("debugRenderSettings")) {
            renderAndQuit(m_settings->window(), *path);
            return;
        }
    } else {
        showFirstWindow();
    }
    // Reached only when no picture is being made, so a render is not disturbed by a notice or by
    // the timer.
    announceRefusedLauncherShortcut();
    m_permissionTimer.start();
}

void AppDelegate::announceRefusedLauncherShortcut()
{
    const Shortcut shortcut = m_preferences.launcherShortcut();
    // The center keeps the refusal from the last registration; no value means there is nothing to
    // announce.
    const auto refusal = HotKeyCenter::shared().refusal(shortcut);
    if (!refusal)
        return;
    // Without a tray the shortcut may be the user's only way in: say so at once, where it is seen.
    const QString keys = shortcut.linuxDisplay();
    const QString summary = keys + QStringLiteral(" does not open Vantrel");
    // If the key reads Alt+Space and is taken, the title is “Alt+Space does not open Vantrel” and
    // the text begins “Alt+Space is taken by another program.” For other kinds the refusal
    // describes itself.
    const QString reason = refusal->kind == HotKeyError::Kind::taken ? keys + QStringLiteral(" is taken by another program.")
                                                                      : refusal->description();
    const QString body = reason + QStringLiteral(" Record another shortcut in Vantrel's settings, under General.");
    QPointer<AppDelegate> self(this);
    DesktopNotification::show(summary, body, this, [self, body](bool shown) {
        // The answer arrives through a callback, so the delegate is checked again before its
        // windows are touched.
        if (shown || !self)
            return;
        // No notification service: the launcher opens once to say it, unless onboarding already does.
        if (self->m_onboarding && self->m_onboarding->isVisible())
            return;
        self->m_launcher->show(LauncherMode::root());
        self->m_model->showToast(body);
    });
}

void AppDelegate::renderAndQuit(QQuickWindow* window, const QString& path)
{
    // The flag handed to the callback is ignored: the program quits whatever it says.
    ViewRenderer::renderWhenDrawn(window, path, [](bool) { QCoreApplication::quit(); });
}

void AppDelegate::showFirstWindow()
{
    // Onboarding comes before the login check, so it appears even when the program was started at
    // login; otherwise a login start opens no window.
    if (needsOnboarding()) {
        showOnboarding();
        return;
    }
    if (!m_options.launchedAtLogin)
        m_launcher->show(LauncherMode::root());
}

bool AppDelegate::needsOnboarding() const
{
    const QSettings settings;
    // Any one of three reasons is enough. Raising OnboardingModel::version brings the window back
    // for users who finished an earlier one: stored 1 against a version of 2 is true.
    return settings.value(QStringLiteral("debugOnboarding")).toBool() || !m_preferences.hasOnboarded()
        || m_preferences.onboardingVersion() < OnboardingModel::version;
}

bool AppDelegate::opensOnboardingFirst() const
{
    // Reads stored values only, so it can be asked before start has built anything.
    return settingText("debugRenderOnboarding").has_value() || needsOnboarding();
}

// Repeats the setup at an interval, so a permission granted or withdrawn in the meantime takes
// effect without a setting being changed: configureSnippets asks for the current trust on each
// call.
void AppDelegate::tick()
{
    configureSnippets();
    if (m_dictation)
        m_dictation->controller().configure();
}

DictationController* AppDelegate::dictation() const
{
    // Null until start has built the dictation services, so a caller that may run earlier has to
    // test it.
    return m_dictation ? &m_dictation->controller() : nullptr;
}

void AppDelegate::reopen()
{
    // Does nothing until the launcher has been built.
    if (m_launcher)
        m_launcher->show(LauncherMode::root());
}

std::function<void()> AppDelegate::once(const QString& name, std::function<void()> action)
{
    // Wraps a shortcut's action so that m_onceFilter, shared by the named shortcuts, decides by
    // name whether a press goes through. The pointer is tested first, because the filter is a
    // member of the delegate.
    QPointer<AppDelegate> self(this);
    return [self, name, action = std::move(action)] {
        if (self && self->m_onceFilter.accept(name))
            action();
    };
}

void AppDelegate::registerShortcuts()
{
    HotKeyCenter& center = HotKeyCenter::shared();
    // Starts from nothing held, so the method can be called again after any change, and a
    // suspension is simply this release without the registrations below.
    center.unregisterAll();
    if (m_shortcutsSuspended)
        return;
    QPointer<AppDelegate> self(this);
    const struct {
        const char* name;
        Shortcut shortcut;
        std::function<void()> action;
    } named[] {
        { "launcher", m_preferences.launcherShortcut(), [self] { if (self) self->m_launcher->toggle(LauncherMode::root()); } },
        { "clipboard", m_preferences.clipboardShortcut(), [self] { if (self) self->m_launcher->toggle(LauncherMode::clipboard()); } },
        { "note", m_preferences.noteShortcut(), [self] { if (self) self->toggleNote(); } },
        { "ai", m_preferences.aiShortcut(), [self] { if (self) self->startAIOnSelection(); } },
    };
    // The result is dropped on purpose: the center remembers refusals, and the tray labels, the
    // settings and the launch notice ask it for them later.
    for (const auto& binding : named)
        (void)center.registerShortcut(binding.shortcut, once(QString::fromLatin1(binding.name), binding.action));

    if (!m_preferences.windowShortcutsEnabled())
        return;
    // These bypass the filter used for the named shortcuts, so each press that arrives applies its
    // layout.
    for (const CommandCatalogue::WindowShortcut& row : CommandCatalogue::windowShortcuts()) {
        (void)center.registerShortcut(row.shortcut(), [self, layout = row.layout] {
            if (!self)
                return;
            // The gap is read at the press, so a moved slider counts from the next press without
            // registering again.
            const auto moved = WindowManager::apply({ layout, self->m_preferences.windowGap() });
            // Only a missing permission is reported. Other failures to move a window leave things
            // as they are, without a message.
            if (!moved && moved.error().kind == WindowManager::Failure::Kind::noPermission)
                PermissionNotifier::post();
        });
    }
}

void AppDelegate::configureSnippets()
{
    // Hands over the whole state and not what changed, so the preference callback and the timer
    // can both call this without knowing the difference.
    m_snippetExpander->configure(m_preferences.snippets(), m_preferences.snippetExpansionEnabled(),
                                 m_backends->isAccessibilityTrusted());
}

void AppDelegate::configureStatusItem()
{
    QPointer<AppDelegate> self(this);
    // The tray menu keeps these actions, so each one checks that the delegate still exists before
    // it runs.
    auto withSelf = [self](std::function<void(AppDelegate&)> f) {
        return [self, f] {
            if (self)
                f(*self);
        };
    };
    const auto keys = [](const Shortcut& shortcut) {
        return QStringLiteral("    ")
            + CommandCatalogue::shortcutLabel(shortcut.linuxDisplay(), HotKeyCenter::shared().isRefused(shortcut));
    };
    // Built anew on each call, since the titles contain the current keys and whether they were
    // refused.
    const QList<StatusMenu::Entry> entries {
        { QStringLiteral("Open Vantrel") + keys(m_preferences.launcherShortcut()),
          withSelf([](AppDelegate& d) { d.m_launcher->show(LauncherMode::root()); }) },
        { QStringLiteral("Clipboard History") + keys(m_preferences.clipboardShortcut()),
          withSelf([](AppDelegate& d) { d.m_launcher->show(LauncherMode::clipboard()); }) },
        { QStringLiteral("AI Chat"), withSelf([](AppDelegate& d) {
              // The new chat is started before the panel is shown, so it does not open on the
              // previous conversation.
              d.m_model->startNewChat();
              d.m_launcher->show(LauncherMode::aiChat());
          }) },
        { QStringLiteral("Floating Note") + keys(m_preferences.noteShortcut()),
          withSelf([](AppDelegate& d) { d.toggleNote(); }) },
        { QString(), {} },
        { QStringLiteral("Settings…"), withSelf([](AppDelegate& d) { d.showSettings(); }) },
        { QStringLiteral("Quit Vantrel"), [] { QCoreApplication::quit(); } },
    };
    // The menu is made once and then only configured again, so the handler below is set a single
    // time. It returns true only if it had to hide the launcher.
    if (!m_statusMenu) {
        m_statusMenu = std::make_unique<StatusMenu>();
        m_statusMenu->setBeforeMenu([self] {
            if (!self || !self->m_launcher->isVisible())
                return false;
            self->m_launcher->hide(QStringLiteral("tray menu"));
            return true;
        });
    }
    // The entries are passed along even when the icon is switched off.
    m_statusMenu->configure(m_preferences.showMenuBarIcon(), entries);
}

void AppDelegate::toggleNote()
{
    m_note->toggle();
}

void AppDelegate::showSettings()
{
    if (m_launcher)
        m_launcher->hide(QStringLiteral("closed"));
    // Built on first use and kept, so the services are mostly functions that fetch the current
    // state when called. The debug tab is likewise read only this once.
    if (!m_settings) {
        QPointer<AppDelegate> self(this);
        SettingsModel::Services services;
        // While a shortcut is being recorded the program's own grabs are released; otherwise
        // pressing a key already in use would run its action instead of reaching the recorder.
        services.general.recorder.suspendGrabs = [self](bool suspended) {
            if (self)
                self->suspendShortcuts(suspended);
        };
        services.general.recorder.beep = &QApplication::beep;
        services.general.accessibilityTrusted = [backends = m_backends] { return backends->isAccessibilityTrusted(); };
        services.general.accessibilityProblem = [backends = m_backends] { return backends->accessibilityProblem(); };
        services.general.postNeedsPermissions = &PermissionNotifier::post;
        services.dictation.microphoneAllowed = &DictationEngine::requestPermissions;
        services.dictation.postNeedsPermissions = &PermissionNotifier::post;
        services.clipboard.store = m_clipboard.get();
        services.clipboard.confirm = m_confirm.get();
        services.ai.confirm = m_confirm.get();
        services.ai.openSheet = settingText("debugAISheet").value_or(QString());
        services.clipboard.runningApps = [] {
            QList<ClipboardSettingsModel::RunningApp> apps;
            for (const RunningApplication& application : WindowTracker::shared().taskbarApplications()) {
                // The program itself is left out of the applications offered.
                if (!application.isCurrentProcess())
                    apps.append({ application.applicationId, application.name });
            }
            return apps;
        };
        services.keySetup = keySetupServices();
        services.scripts.openFolder = [self](const QString& path) -> std::expected<void, QString> {
            // With the delegate or platform gone, the empty result counts as success, so no error
            // is reported.
            if (!self || !self->m_platform)
                return {};
            return self->m_platform->openUrl(QUrl::fromLocalFile(path));
        };
        services.scripts.chooseFolder = [self]() -> std::optional<QString> {
            const QString start = self ? self->m_preferences.scriptsFolder() : QString();
            const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), start);
            // A cancelled dialog returns an empty text, which becomes no value, so the caller can
            // tell it from a chosen folder.
            return chosen.isEmpty() ? std::nullopt : std::optional(chosen);
        };
        m_settings = std::make_unique<SettingsWindow>(m_engine.get(), m_preferences, std::move(services),
                                                      settingText("debugSettingsTab"));
    }
    m_settings->show();
}

void AppDelegate::suspendShortcuts(bool suspended)
{
    // A flag and not a count: a repeated value changes nothing, and the first call with false
    // takes the keys back however many calls with true came before.
    if (suspended == m_shortcutsSuspended)
        return;
    m_shortcutsSuspended = suspended;
    registerShortcuts();
}

void AppDelegate::showOnboarding()
{
    if (m_launcher)
        m_launcher->hide(QStringLiteral("closed"));
    // A window that is still open is reused, which keeps its page; a closed one is replaced by a
    // new window.
    if (m_onboarding && m_onboarding->isVisible()) {
        // The user stays on the page they were on.
        m_onboarding->show();
        return;
    }
    // A closed window may still be finishing the event that closed it.
    if (m_onboarding)
        m_onboarding.release()->deleteLater();
    m_onboarding = makeOnboarding(true);
    m_onboarding->show();
}

void AppDelegate::finishOnboarding()
{
    // Both values are stored before the windows change, as needsOnboarding looks at the flag and
    // the version. Setting just one would bring onboarding back at the next start.
    m_preferences.setHasOnboarded(true);
    m_preferences.setOnboardingVersion(OnboardingModel::version);
    if (m_onboarding)
        m_onboarding->close();
    if (m_launcher)
        m_launcher->show(LauncherMode::root());
}

std::unique_ptr<OnboardingWindow> AppDelegate::makeOnboarding(bool live)
{
    OnboardingModel::Services services = OnboardingModel::sessionServices(m_backends);
    services.keySetup = keySetupServices();
    // Only a live window may suspend the shortcuts and finish onboarding; the developer render
    // leaves these services unset.
    if (live) {
        QPointer<AppDelegate> self(this);
        services.recorder.suspendGrabs = [self](bool suspended) {
            if (self)
                self->suspendShortcuts(suspended);
        };
        services.recorder.beep = &QApplication::beep;
        // Called from the window's own button: the window closes after the press is handled.
        services.finish = [self] {
            if (self)
                QTimer::singleShot(0, self.data(), [self] { self->finishOnboarding(); });
        };
    }
    return std::make_unique<OnboardingWindow>(m_engine.get(), m_preferences, std::move(services));
}

KeySetupModel::Services AppDelegate::keySetupServices()
{
    KeySetupModel::Services services;
    services.readClipboard = [](std::function<void(std::optional<QString>)> done) {
        SelectionSnapshots::clipboard().text(nullptr, std::move(done));
    };
    // The recorder may have stored the text copied during the setup, so it is removed from the
    // history by its content.
    services.forgetCopiedText = [self = QPointer(this)](const QString& text) {
        if (self && self->m_clipboard)
            self->m_clipboard->removeText(text);
    };
    return services;
}

void AppDelegate::startAIOnSelection()
{
    // Reading another program's selection depends on this permission, so without it the user is
    // sent to the notice and nothing is opened.
    if (!m_backends->isAccessibilityTrusted()) {
        PermissionNotifier::post();
        return;
    }
    // Taken before the selection is read and the panel shown, while the user's own window is still
    // in front.
    const auto remembered = WindowTracker::shared().frontmostApplication();
    SelectionReader::selectedText(this, [this, remembered](std::optional<QString> text) {
        // A selection of spaces or line breaks trims to nothing and is treated as no selection.
        // The signal is sent in both cases, before anything is shown.
        const QString trimmed = text.value_or(QString()).trimmed();
        emit selectionRead(trimmed);
        if (trimmed.isEmpty()) {
            m_model->startNewChat();
            m_launcher->show(LauncherMode::aiChat());
            m_model->showToast(QStringLiteral("No text selected. Ask anything instead."));
        } else {
            m_launcher->show(LauncherMode::aiSelection(trimmed));
        }
        // Showing the panel remembered whatever was in front by then; the paste goes back to
        // where the text was read.
        if (!(remembered && remembered->isCurrentProcess()))
            m_panelModel->setPreviousApp(remembered);
    });
}

// Runs a command on text selected in the window used before the launcher: brings that window to
// the front, waits, reads the selection, then either replaces it in place or opens a chat.
// startAIOnSelection differs in that it reads from the window already in front and opens an empty
// chat when nothing is selected.
void AppDelegate::runCommandOnSelection(const AICommand& command)
{
    if (!m_backends->isAccessibilityTrusted()) {
        PermissionNotifier::post();
        return;
    }
    // Kept in a local copy and captured, because the panel's remembered application can change
    // before the callbacks run.
    const std::optional<RunningApplication> target = m_panelModel->previousApp();
    if (target)
        WindowTracker::shared().activate(*target);
    // Activation is a request the desktop carries out later; reading at once could still find the
    // launcher in front.
    QTimer::singleShot(commandSelectionDelay, this, [this, command, target] {
        SelectionReader::selectedText(this, [this, command, target](std::optional<QString> text) {
            const QString trimmed = text.value_or(QString()).trimmed();
            // The command needs text to work on, so an empty selection is a failure here, shown in
            // the launcher so that the user can try again.
            if (trimmed.isEmpty()) {
                m_launcher->show(LauncherMode::root());
                m_model->showFailure(QStringLiteral("Select some text first, then run ") + command.title + u'.');
                return;
            }
            // Set before the replacement starts, so that the answer is pasted into the window the
            // text came from.
            m_panelModel->setPreviousApp(target);
            if (command.replacesSelection) {
                // Answers silently and pastes over the selection in `target`; the panel stays away.
                m_model->replaceSelection(command, trimmed);
                return;
            }
            // If the command names a provider or a model, both are passed. An empty provider with
            // model “m1” gives an empty text and “m1”; with neither named, both have no value and
            // the chat gets no override.
            const bool overrides = !command.providerID.isEmpty() || !command.model.isEmpty();
            m_model->startNewChat({}, trimmed, overrides ? std::optional(command.providerID) : std::nullopt,
                                  overrides ? std::optional(command.model) : std::nullopt);
            // A command whose message comes out empty sends nothing; the chat then opens with the
            // selected text and waits for a question.
            if (const QString message = command.message(trimmed); !message.isEmpty())
                m_model->chat().send(message, command.title);
            m_launcher->show(LauncherMode::aiChat());
            // Showing the panel may have remembered another window, so the target is set again,
            // unless it is this program itself, which is no place to paste into.
            if (!(target && target->isCurrentProcess()))
                m_panelModel->setPreviousApp(target);
        });
    });
}
