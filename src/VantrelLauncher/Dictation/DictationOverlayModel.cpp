/*
 * Holds what the pill displays and signals only real changes, so setting an equal value causes no
 * repaint through QML bindings.
 */
#include "VantrelLauncher/Dictation/DictationOverlayModel.h"

#include <QCoreApplication>

#include <cmath>

namespace {

constexpr float levelFallKeep = 0.82f;

} // namespace

DictationOverlayModel::DictationOverlayModel(QObject* parent)
    : QObject(parent)
{
}

void DictationOverlayModel::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

QString DictationOverlayModel::downloadText() const
{
    // Cut rather than rounded, so 0.999 reads 99% and 100% appears only at the end.
    const auto percent = static_cast<long long>(std::trunc(m_state.progress * 100));
    return QCoreApplication::translate("DictationPill", "Getting speech model… %1%").arg(percent);
}

void DictationOverlayModel::setHandsFree(bool handsFree)
{
    if (handsFree == m_handsFree)
        return;
    m_handsFree = handsFree;
    emit handsFreeChanged();
}

void DictationOverlayModel::setLevel(float level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
}

void DictationOverlayModel::push(float level)
{
    // Rises at once but falls slowly: from 1.0, two pushes of 0 give 0.82 and then about 0.67.
    setLevel(level > m_level ? level : level * (1 - levelFallKeep) + m_level * levelFallKeep);
}
