#pragma once

#include <QKeyCombination>

// Keys of the launcher panel as its actions name them. Inside the panel Ctrl stands for Command
// and Alt for Control, so the Command-K of the actions list is Ctrl+K.
namespace PanelKeys {

inline constexpr QKeyCombination returnKey { Qt::Key_Return };
inline constexpr QKeyCombination commandReturn = Qt::ControlModifier | Qt::Key_Return;

constexpr QKeyCombination command(Qt::Key key)
{
    return Qt::ControlModifier | key;
}

constexpr QKeyCombination commandShift(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key);
}

constexpr QKeyCombination control(Qt::Key key)
{
    return Qt::AltModifier | key;
}

// Return and Ctrl+Return only name the Return keys; any other Ctrl or Alt chord also runs the
// action it names while its row is selected.
constexpr bool isChord(QKeyCombination keys)
{
    const Qt::Key key = keys.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return false;
    return keys.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier);
}

} // namespace PanelKeys
