/*
 * Turns a key press in the search field into an action for the panel, or into nothing so that the
 * field handles it as text editing.
 */
#include "VantrelLauncher/Views/SearchKey.h"

namespace {

// A modifier pressed while Ctrl or Alt is held arrives as a key press of its own; without this
// test, Ctrl followed by Shift would already report a chord.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<SearchKey> SearchKey::fromKeyPress(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift and Super do not count, so Shift+Up is still a plain up.
    const bool command = modifiers & (Qt::ControlModifier | Qt::AltModifier);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return enter(command);
    case Qt::Key_Up:
        // Ctrl+Up leaves the switch here and ends as a shortcut.
        if (!command)
            return up();
        break;
    case Qt::Key_Down:
        if (!command)
            return down();
        break;
    case Qt::Key_Tab:
        if (!command)
            return tab();
        break;
    case Qt::Key_Escape:
        return escape();
    default:
        break;
    }
    if (!command || isModifierKey(key))
        return std::nullopt;
    // Select all, copy, paste, cut and undo stay with the field's text editing.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    // The match is exact, so Ctrl+Shift+Z goes on to become a shortcut.
    if (held == Qt::ControlModifier
        && (key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X || key == Qt::Key_Z))
        return std::nullopt;
    // Keypad and group-switch flags do not make another chord.
    constexpr Qt::KeyboardModifiers chordModifiers
        = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    return shortcut(QKeyCombination(modifiers & chordModifiers, Qt::Key(key)));
}
