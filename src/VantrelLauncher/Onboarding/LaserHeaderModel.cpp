/*
 * Steps the header's animation frame by frame. The motion preference and setRunning() decide
 * whether advance() does anything; each accepted step replaces the whole frame with one computed
 * by LaserTiming.
 */
#include "VantrelLauncher/Onboarding/LaserHeaderModel.h"

#include <algorithm>

LaserHeaderModel::LaserHeaderModel(QObject* parent)
    : QObject(parent)
{
}

void LaserHeaderModel::setMotionPreference(bool reduced)
{
    // The first call passes even when the value equals the default, because it also makes the
    // model ready.
    if (m_ready && m_reducedMotion == reduced)
        return;
    m_ready = true;
    m_reducedMotion = reduced;
    m_firstFrame = true;
    if (reduced) {
        m_frame = LaserTiming::settled();
        emit frameChanged();
    }
    emit animatingChanged();
}

void LaserHeaderModel::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    m_firstFrame = true;
    emit animatingChanged();
}

void LaserHeaderModel::advance(double measuredSeconds)
{
    if (!animating())
        return;
    const double dt = LaserTiming::frameTime(m_firstFrame ? std::nullopt : std::optional(measuredSeconds));
    m_firstFrame = false;
    // The intro runs in real time and stops at its end, while the clock runs on faster: a step of
    // 1/60 s adds 0.02 to the clock.
    const double intro = std::min(m_frame.intro + dt, LaserTiming::introLength);
    m_frame = LaserTiming::at(m_frame.clock + dt * LaserTiming::speed, intro);
    ++m_framesAdvanced;
    emit frameChanged();
}
