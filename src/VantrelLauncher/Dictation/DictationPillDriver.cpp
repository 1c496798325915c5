/*
 * Turns the dictation controller's pill calls into calls on the overlay. Changes to what is shown
 * go through the overlay controller, while voice levels and the download query go straight to the
 * model it exposes. The driver keeps no state of its own, so isDownloading answers from whatever
 * the model holds at that moment.
 */
#include "VantrelLauncher/Dictation/DictationPillDriver.h"

#include "VantrelLauncher/Dictation/DictationOverlayController.h"
#include "VantrelLauncher/Dictation/DictationOverlayModel.h"

DictationPillDriver::DictationPillDriver(DictationOverlayController& overlay)
    : m_overlay(overlay)
{
}

void DictationPillDriver::show(State state, std::optional<bool> handsFree)
{
    using S = DictationOverlayModel::State;
    // There is no default branch, so an enumerator added later would leave the pill as it was
    // until it is mapped here.
    switch (state) {
    case State::listening:
        m_overlay.show(S::listening(), handsFree);
        break;
    case State::transcribing:
        m_overlay.show(S::transcribing(), handsFree);
        break;
    case State::polishing:
        m_overlay.show(S::polishing(), handsFree);
        break;
    }
}

void DictationPillDriver::showDownloading(double progress)
{
    m_overlay.show(DictationOverlayModel::State::downloading(progress));
}

bool DictationPillDriver::isDownloading() const
{
    return m_overlay.model()->kind() == DictationOverlayModel::Kind::downloading;
}

void DictationPillDriver::flash(const QString& message)
{
    m_overlay.flash(message);
}

void DictationPillDriver::hide()
{
    m_overlay.hide();
}

void DictationPillDriver::pushLevel(float level)
{
    m_overlay.model()->push(level);
}

void DictationPillDriver::resetLevel()
{
    // Set directly, because push lets a level fall smoothly and would leave part of the last voice
    // level showing.
    m_overlay.model()->setLevel(0);
}
