/*
 * Lets the dictation controller drive the pill through its own abstract interface, without knowing
 * the overlay classes behind it.
 */
#pragma once

#include "VantrelLauncher/Dictation/DictationController.h"

class DictationOverlayController;

// The dictation pill as the controller drives it.
class DictationPillDriver final : public DictationController::Pill {
public:
    explicit DictationPillDriver(DictationOverlayController& overlay);

    void show(State state, std::optional<bool> handsFree) override;
    void showDownloading(double progress) override;
    bool isDownloading() const override;
    void flash(const QString& message) override;
    void hide() override;
    void pushLevel(float level) override;
    void resetLevel() override;

private:
    // Borrowed, not owned: the overlay controller has to outlive this driver.
    DictationOverlayController& m_overlay;
};
