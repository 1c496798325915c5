#pragma once

#include "LauncherCore/Results/LauncherMode.h"
#include "VantrelLauncher/Settings/KeySetupModel.h"
#include "VantrelLauncher/Shell/OnceFilter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

struct AICommand;
class ClipboardMonitor;
class ClipboardStore;
class DictationController;
class DictationServices;
class KeyListener;
class SnippetExpander;
class CommandCatalogue;
class DeviceCommands;
class DesktopLauncherPlatform;
class LauncherController;
class LauncherModel;
class LauncherPanelAdapter;
class LinuxSystemActions;
class MessageBoxConfirm;
class NoteController;
class OnboardingWindow;
class PlatformInterface;
class Preferences;
class QQmlEngine;
class QQuickWindow;
class SettingsWindow;
class StatusMenu;

// Owns the life of the program: builds the long-lived controllers in a fixed order, registers
// the global shortcuts, keeps the tray menu, chooses the first window and runs the two-second
// re-check. Parts that other pieces of the program provide (dictation, snippet expansion, the
// settings and onboarding windows) plug in where the hooks below say.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds permissionInterval { 2 };
    static constexpr std::chrono::milliseconds debugTypeInterval { 120 };
    // The application an AI command runs on gets this long to come back to front before its
    // selection is read.
    static constexpr std::chrono::milliseconds commandSelectionDelay { 150 };

    struct Options {
        bool launchedAtLogin = false; // started by the autostart entry (--login-item)
        // Tests only: dictation recognises just the phrases of this JSGF grammar file, which the
        // test recordings decode reliably under. Empty: free dictation.
        QString speechGrammarPath {};
    };

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence. False when the program cannot run (its clipboard database does not
    // open) and must quit.
    bool start();

    // Another start of the program asked for the launcher.
    void reopen();
    void registerShortcuts();
    // Wraps `action` in the 0.3-second rule of the named shortcut `name`.
    std::function<void()> once(const QString& name, std::function<void()> action);
    void configureStatusItem();
    void configureSnippets();
    void toggleNote();
    void showSettings();
    // While the settings record a shortcut, the global grabs are let go and then restored.
    void suspendShortcuts(bool suspended);
    // Brings the onboarding window to the front, or builds a new one on its first page.
    void showOnboarding();
    // The user has not finished the current onboarding (or a developer key asks for it): the
    // first window is the onboarding window.
    bool needsOnboarding() const;
    // The first window this start opens is the onboarding window, whose header draws with a
    // shader (also when a developer key renders it).
    bool opensOnboardingFirst() const;
    // Ends onboarding: remembers it as finished, closes its window and opens the launcher.
    void finishOnboarding();
    // What every API key field needs: the clipboard and the history a pasted key is removed from.
    KeySetupModel::Services keySetupServices();
    void startAIOnSelection();
    // Runs an AI command on the text selected in the application the launcher was opened over.
    void runCommandOnSelection(const AICommand& command);

    LauncherController* launcher() const { return m_launcher.get(); }
    LauncherModel* launcherModel() const { return m_model.get(); }
    ClipboardStore* clipboardStore() const { return m_clipboard.get(); }
    ClipboardMonitor* clipboardMonitor() const { return m_clipboardMonitor.get(); }
    NoteController* note() const { return m_note.get(); }
    SnippetExpander* snippetExpander() const { return m_snippetExpander.get(); }
    KeyListener* keyListener() const { return m_keyListener.get(); }
    DictationController* dictation() const;
    StatusMenu* statusMenu() const { return m_statusMenu.get(); }
    // None until the settings were first opened.
    SettingsWindow* settingsWindow() const { return m_settings.get(); }
    // None until onboarding was first shown.
    OnboardingWindow* onboardingWindow() const { return m_onboarding.get(); }
    QQmlEngine* engine() const { return m_engine.get(); }
    bool launchedAtLogin() const { return m_options.launchedAtLogin; }

signals:
    // The AI shortcut read this selection (trimmed, possibly empty).
    void selectionRead(const QString& text);

private:
    void buildLauncher();
    void startClipboardMonitor();
    void showClipboardNotice(const QString& text);
    // A toast in the panel when it is open, else a message from the tray icon.
    void showNotice(const QString& text);
    void warmKeyring();
    void applyDeveloperKeys();
    void renderAndQuit(QQuickWindow* window, const QString& path);
    void showFirstWindow();
    // The launcher's shortcut could not be had at start: a notification says so, else the
    // launcher opens once with the message.
    void announceRefusedLauncherShortcut();
    std::unique_ptr<OnboardingWindow> makeOnboarding(bool live);
    void tick();

    Options m_options;
    Preferences& m_preferences;
    // The session's backends, chosen once for the process.
    std::shared_ptr<PlatformInterface> m_backends;
    // Declared in building order: what is built later uses what came before and goes first.
    std::unique_ptr<QQmlEngine> m_engine;
    // The desktop's keys, shared by snippet expansion and dictation.
    std::unique_ptr<KeyListener> m_keyListener;
    std::unique_ptr<SnippetExpander> m_snippetExpander;
    std::unique_ptr<ClipboardStore> m_clipboard;
    std::unique_ptr<LinuxSystemActions> m_system;
    std::unique_ptr<DesktopLauncherPlatform> m_platform;
    std::unique_ptr<MessageBoxConfirm> m_confirm;
    std::unique_ptr<LauncherModel> m_model;
    std::unique_ptr<DeviceCommands> m_devices;
    std::unique_ptr<CommandCatalogue> m_catalogue;
    std::unique_ptr<LauncherPanelAdapter> m_panelModel;
    std::unique_ptr<LauncherController> m_launcher;
    std::unique_ptr<ClipboardMonitor> m_clipboardMonitor;
    std::unique_ptr<DictationServices> m_dictation;
    std::unique_ptr<NoteController> m_note;
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<OnboardingWindow> m_onboarding;
    OnceFilter m_onceFilter;
    QTimer m_permissionTimer;
    bool m_started = false;
    bool m_shortcutsSuspended = false;
};
