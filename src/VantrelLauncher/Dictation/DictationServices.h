#pragma once

#include <memory>

class ClipboardStore;
class DictationController;
class DictationEngine;
class DictationEngineDriver;
class DictationOverlayController;
class DictationOverlayModel;
class DictationPillDriver;
class DictationSounds;
class KeyListener;
class Preferences;
class QQmlEngine;

// Everything push-to-talk dictation runs on, built once by the shell: the speech engine, the
// pill, the sounds and the controller that drives them from the shared key listener.
class DictationServices {
public:
    DictationServices(Preferences& preferences, ClipboardStore& clipboard, KeyListener& keys, QQmlEngine* views);
    // With another engine (tests: one constrained by a grammar).
    DictationServices(Preferences& preferences, ClipboardStore& clipboard, KeyListener& keys, QQmlEngine* views,
                      std::unique_ptr<DictationEngine> engine);
    ~DictationServices();

    DictationController& controller() { return *m_controller; }
    DictationOverlayController& overlay() { return *m_overlay; }

private:
    std::unique_ptr<DictationEngine> m_engine;
    std::unique_ptr<DictationEngineDriver> m_engineDriver;
    std::unique_ptr<DictationOverlayModel> m_model;
    std::unique_ptr<DictationOverlayController> m_overlay;
    std::unique_ptr<DictationPillDriver> m_pill;
    std::unique_ptr<DictationSounds> m_sounds;
    std::unique_ptr<DictationController> m_controller;
};
