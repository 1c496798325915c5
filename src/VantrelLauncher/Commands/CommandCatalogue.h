#pragma once

#include "LauncherCore/Launcher/LauncherActions.h"
#include "LauncherCore/Preferences/Shortcut.h"
#include "LauncherCore/Results/ResultItem.h"
#include "LauncherCore/Windows/WindowLayout.h"
#include "Platform/System/SystemActions.h"
#include "Platform/Windows/RunningApplication.h"
#include "Platform/Windows/WindowManager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

// The built-in commands that the root search ranks beside applications: the launcher's own
// modes and settings, the AI chat, agents and AI commands, the window layouts, and the power,
// session, trash and disk commands of the desktop, followed by the device rows. Every call builds
// the rows anew from the current settings. Rows whose effect this desktop cannot produce are left
// out rather than shown dead.
class CommandCatalogue {
public:
    // The panel must be gone (and the previous window back in front) before these run.
    static constexpr std::chrono::milliseconds windowMoveDelay { 120 };
    static constexpr std::chrono::milliseconds emojiPickerDelay { 150 };
    static constexpr std::chrono::milliseconds lockScreenDelay { 200 };
    static constexpr qsizetype agentSubtitleLength = 70;

    struct Services {
        // Required; must outlive the rows' actions.
        SystemActions* system = nullptr;
        // Moves the front window; WindowManager::apply when empty.
        std::function<std::expected<void, WindowManager::Failure>(const WindowManager::LayoutRequest&)> moveWindow;
        // Brings the application the panel was opened over back to the front (the model's
        // `previousApp`); the shared window tracker when empty.
        std::function<void(const QVariant& application)> activate;
        // The ordinary applications with windows, and asking one to quit or hiding its windows;
        // the window manager's (X11) when empty. Without them "Quit All Apps" and "Hide All Other
        // Apps" are left out.
        std::function<QList<RunningApplication>()> runningApplications;
        std::function<std::expected<void, QString>(const RunningApplication&)> quitApplication;
        std::function<bool(const RunningApplication&)> hideApplication;
        // The desktop's file manager, which "Quit All Apps" leaves running.
        QString fileManagerID;
        // Quits this program; QCoreApplication::quit when empty.
        std::function<void()> quitProgram;
        // Shows a folder in the file manager; QDesktopServices when empty.
        std::function<void(const QString& folder)> openFolder;
        // The device rows, appended last.
        std::function<QList<ResultItem>()> deviceItems;
        // Whether a global shortcut could not be had (another program holds it); the shared
        // HotKeyCenter's refusals when empty.
        std::function<bool(const Shortcut&)> isShortcutRefused;
    };

    // The global shortcuts of the window layouts (Control+Option and a key).
    struct WindowShortcut {
        QKeyCombination keys;
        WindowLayout layout;
        // The stored form the global grab takes; every key of the table is on the key table.
        Shortcut shortcut() const { return *Shortcut::fromCombination(keys); }
    };
    static const QList<WindowShortcut>& windowShortcuts();
    // A shortcut as a row shows it, marked when it could not be had.
    static QString shortcutLabel(const QString& shown, bool refused);

    // The rows' actions act on `launcher` while it exists.
    CommandCatalogue(LauncherActions& launcher, Services services);

    QList<ResultItem> commandItems() const;
    QList<ResultItem> builtInCommands() const;
    QList<ResultItem> aiItems() const;
    QList<ResultItem> windowCommands() const;
    QList<ResultItem> systemCommands() const;

    static QString symbol(const WindowLayout& layout);
    // The desktop-file id of the default folder handler ("org.gnome.Nautilus"), empty when unknown.
    static QString defaultFileManagerID();

private:
    LauncherHandle m_model;
    std::shared_ptr<const Services> m_services;
};
