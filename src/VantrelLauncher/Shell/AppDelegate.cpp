#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "LauncherCore/Windows/WindowLayout.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/Pasteboard/SelectionReader.h"
#include "Platform/Permissions/AccessibilityPermission.h"
#include "Platform/Permissions/PermissionNotifier.h"
#include "Platform/Windows/WindowManager.h"
#include "Platform/Windows/WindowTracker.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Launcher/PlaceholderLauncherModel.h"
#include "VantrelLauncher/Note/NoteController.h"
#include "VantrelLauncher/Shell/StatusMenu.h"
#include "VantrelLauncher/Shell/ViewRenderer.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QSettings>

Q_LOGGING_CATEGORY(lcApp, "com.vantrel.launcher.app")

namespace {

struct WindowHotKey {
    std::uint32_t keyCode;
    WindowLayout layout;
};

constexpr std::uint32_t windowHotKeyModifiers = Shortcut::control | Shortcut::option;

const WindowHotKey windowHotKeys[] {
    { 123, WindowLayout::leftHalf },    { 124, WindowLayout::rightHalf },     { 126, WindowLayout::topHalf },
    { 125, WindowLayout::bottomHalf },  { 36, WindowLayout::maximize },       { 8, WindowLayout::center },
    { 2, WindowLayout::leftThird },     { 3, WindowLayout::centerThird },     { 5, WindowLayout::rightThird },
    { 14, WindowLayout::leftTwoThirds }, { 17, WindowLayout::rightTwoThirds },
};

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
    return LauncherMode::root();
}

} // namespace

AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_preferences(Preferences::shared())
    , m_engine(std::make_unique<QQmlEngine>())
{
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_note = std::make_unique<NoteController>(m_engine.get(), new NoteModel);
    m_permissionTimer.setInterval(permissionInterval);
    connect(&m_permissionTimer, &QTimer::timeout, this, &AppDelegate::tick);
}

AppDelegate::~AppDelegate()
{
    HotKeyCenter::shared().unregisterAll();
    m_preferences.onShortcutsChanged = nullptr;
    m_preferences.onSnippetsChanged = nullptr;
    m_preferences.onMenuBarChanged = nullptr;
    m_preferences.onDictationChanged = nullptr;
}

bool AppDelegate::start()
{
    // 1. The clipboard history; without it the program does not run.
    auto store = ClipboardStore::open(LauncherPaths::file(QStringLiteral("clipboard.sqlite")));
    if (!store) {
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Vantrel"),
                          QStringLiteral("Vantrel couldn't open its clipboard database."));
        alert.setInformativeText(store.error().description());
        alert.exec();
        return false;
    }
    m_clipboard = std::move(*store);

    // 2. The launcher's model and the panel controller. The real model replaces the placeholder
    //    here and gets openSettings, toggleNote and runCommandOnSelection wired to this object.
    m_model = std::make_unique<PlaceholderLauncherModel>();
    m_launcher = std::make_unique<LauncherController>(m_engine.get(), m_model.get());

    // 3. The clipboard monitor and dictation start here once they exist.

    // 4. Settings changes and the permissions notice.
    QPointer<AppDelegate> self(this);
    m_preferences.onShortcutsChanged = [self] {
        if (self)
            self->registerShortcuts();
    };
    connect(&PermissionNotifier::shared(), &PermissionNotifier::needsPermissions, this, [this] {
        qCWarning(lcApp).noquote() << "Vantrel: a permission is missing:" << AccessibilityPermission::unavailableReason();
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

    // 5. Shortcuts, snippets, the tray.
    registerShortcuts();
    configureSnippets();
    configureStatusItem();

    // 6. The first window, or a developer render.
    m_started = true;
    applyDeveloperKeys();
    return true;
}

void AppDelegate::applyDeveloperKeys()
{
    if (settingText("debugRenderOnboarding") || settingText("debugRenderPill")) {
        // Their views come with the onboarding and dictation windows; nothing to draw yet.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    if (const auto path = settingText("debugRenderNote")) {
        m_note->show();
        renderAndQuit(m_note->panel(), *path);
        return;
    }
    const auto renderLauncher = settingText("debugRenderLauncher");
    if (const auto show = settingText("debugShow"); show || renderLauncher) {
        m_launcher->show(debugMode(show.value_or(QString())));
        if (const auto query = settingText("debugQuery")) {
            m_model->setQuery(*query);
            m_model->focusField();
        }
        if (const auto typed = settingText("debugType")) {
            int delay = 0;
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
        showSettings();
    } else {
        showFirstWindow();
    }
    m_permissionTimer.start();
}

void AppDelegate::renderAndQuit(QQuickWindow* window, const QString& path)
{
    ViewRenderer::renderWhenDrawn(window, path, [](bool) { QCoreApplication::quit(); });
}

void AppDelegate::showFirstWindow()
{
    const QSettings settings;
    const bool onboarding = settings.value(QStringLiteral("debugOnboarding")).toBool() || !m_preferences.hasOnboarded()
        || settings.value(QStringLiteral("onboardingVersion"), 0).toInt() <= 3;
    if (onboarding) {
        showOnboarding();
        // Until the onboarding window exists, the launcher greets a first start.
        if (!m_options.launchedAtLogin)
            m_launcher->show(LauncherMode::root());
        return;
    }
    if (!m_options.launchedAtLogin)
        m_launcher->show(LauncherMode::root());
}

void AppDelegate::tick()
{
    configureSnippets();
    // Dictation re-checks its trigger here once it exists.
}

void AppDelegate::reopen()
{
    if (m_launcher)
        m_launcher->show(LauncherMode::root());
}

std::function<void()> AppDelegate::once(const QString& name, std::function<void()> action)
{
    QPointer<AppDelegate> self(this);
    return [self, name, action = std::move(action)] {
        if (self && self->m_onceFilter.accept(name))
            action();
    };
}

void AppDelegate::registerShortcuts()
{
    HotKeyCenter& center = HotKeyCenter::shared();
    center.unregisterAll();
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
    for (const auto& binding : named)
        (void)center.registerShortcut(binding.shortcut, once(QString::fromLatin1(binding.name), binding.action));

    if (!m_preferences.windowShortcutsEnabled())
        return;
    for (const WindowHotKey& row : windowHotKeys) {
        const Shortcut shortcut { row.keyCode, windowHotKeyModifiers };
        (void)center.registerShortcut(shortcut, [self, layout = row.layout] {
            if (!self)
                return;
            const auto moved = WindowManager::apply({ layout, self->m_preferences.windowGap() });
            if (!moved && moved.error().kind == WindowManager::Failure::Kind::noPermission)
                PermissionNotifier::post();
        });
    }
}

void AppDelegate::configureSnippets()
{
    // Snippet expansion starts and stops its key listener here once it exists.
}

void AppDelegate::configureStatusItem()
{
    QPointer<AppDelegate> self(this);
    auto withSelf = [self](std::function<void(AppDelegate&)> f) {
        return [self, f] {
            if (self)
                f(*self);
        };
    };
    const QString gap = QStringLiteral("    ");
    const QList<StatusMenu::Entry> entries {
        { QStringLiteral("Open Vantrel") + gap + m_preferences.launcherShortcut().linuxDisplay(),
          withSelf([](AppDelegate& d) { d.m_launcher->show(LauncherMode::root()); }) },
        { QStringLiteral("Clipboard History") + gap + m_preferences.clipboardShortcut().linuxDisplay(),
          withSelf([](AppDelegate& d) { d.m_launcher->show(LauncherMode::clipboard()); }) },
        // A new chat is started here once the chat model exists.
        { QStringLiteral("AI Chat"), withSelf([](AppDelegate& d) { d.m_launcher->show(LauncherMode::aiChat()); }) },
        { QStringLiteral("Floating Note") + gap + m_preferences.noteShortcut().linuxDisplay(),
          withSelf([](AppDelegate& d) { d.toggleNote(); }) },
        { QString(), {} },
        { QStringLiteral("Settings…"), withSelf([](AppDelegate& d) { d.showSettings(); }) },
        { QStringLiteral("Quit Vantrel"), [] { QCoreApplication::quit(); } },
    };
    if (!m_statusMenu)
        m_statusMenu = std::make_unique<StatusMenu>();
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
    // The settings window opens here once it exists.
}

void AppDelegate::showOnboarding()
{
    if (m_launcher)
        m_launcher->hide(QStringLiteral("closed"));
    // The onboarding window, with the state of each permission, opens here once it exists.
}

void AppDelegate::startAIOnSelection()
{
    if (!AccessibilityPermission::isTrusted()) {
        PermissionNotifier::post();
        return;
    }
    const auto remembered = WindowTracker::shared().frontmostApplication();
    SelectionReader::selectedText(this, [this, remembered](std::optional<QString> text) {
        const QString trimmed = text.value_or(QString()).trimmed();
        emit selectionRead(trimmed);
        // The real model starts a new chat or lists the AI commands for the text here.
        m_launcher->show(trimmed.isEmpty() ? LauncherMode::aiChat() : LauncherMode::aiSelection(trimmed));
        if (!(remembered && remembered->isCurrentProcess()))
            m_launcher->model()->setPreviousApp(remembered);
    });
}
