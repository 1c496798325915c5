/*
 * Builds the dictation parts in dependency order and joins them in the controller. The engine and
 * the overlay are each wrapped in a driver, and the controller receives those drivers together
 * with the key listener, the typing desk, the clock and a few small functions. It is built last
 * because it refers to nearly everything made before it.
 */
#include "VantrelLauncher/Dictation/DictationServices.h"

#include "LauncherCore/Dictation/DictationCleaner.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/Permissions/AccessibilityPermission.h"
#include "VantrelLauncher/Dictation/DictationController.h"
#include "VantrelLauncher/Dictation/DictationEngine.h"
#include "VantrelLauncher/Dictation/DictationEngineDriver.h"
#include "VantrelLauncher/Dictation/DictationOverlayController.h"
#include "VantrelLauncher/Dictation/DictationOverlayModel.h"
#include "VantrelLauncher/Dictation/DictationPillDriver.h"
#include "VantrelLauncher/Dictation/DictationSounds.h"
#include "VantrelLauncher/Typing/TypingDesk.h"

// Delegates to the constructor below with a default engine, so the wiring exists in one place.
DictationServices::DictationServices(Preferences& preferences, ClipboardStore& clipboard, KeyListener& keys,
                                     QQmlEngine* views)
    : DictationServices(preferences, clipboard, keys, views, std::make_unique<DictationEngine>())
{
}

DictationServices::DictationServices(Preferences& preferences, ClipboardStore& clipboard, KeyListener& keys,
                                     QQmlEngine* views, std::unique_ptr<DictationEngine> engine)
    : m_engine(std::move(engine))
    , m_engineDriver(std::make_unique<DictationEngineDriver>(*m_engine))
    , m_model(std::make_unique<DictationOverlayModel>())
    , m_overlay(std::make_unique<DictationOverlayController>(views, m_model.get()))
    , m_pill(std::make_unique<DictationPillDriver>(*m_overlay))
    , m_sounds(std::make_unique<DictationSounds>())
{
    DictationSounds* sounds = m_sounds.get();
    // The sounds pointer stays valid for the controller's whole life: m_controller is declared
    // last and so destroyed first. Preferences are captured by reference and must outlive this
    // object; the dictionary is read at each cleaning, so edits apply to the next text.
    m_controller = std::make_unique<DictationController>(
        preferences, clipboard,
        DictationController::Parts {
            keys, *m_engineDriver, *m_pill, TypingDesk::system(), LauncherClock::system(),
            [sounds](const QString& name) { sounds->play(name); }, [] { return AccessibilityPermission::isTrusted(); },
            [&preferences](const QString& text) { return DictationCleaner::clean(text, preferences.dictionary()); },
            DictationCleaner::polishPrompt, {}, nullptr });
}

// Defined here, where the member types are complete, as unique_ptr needs that to delete them.
DictationServices::~DictationServices() = default;
