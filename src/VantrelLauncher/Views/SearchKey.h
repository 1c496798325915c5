#pragma once

#include <QKeyCombination>
#include <Qt>

#include <optional>

// One key of the launcher's search field that the panel acts on; every other key is left to
// the field's own text editing. A chord is the key with Ctrl, Alt, Shift and Super as held
// (PanelKeys: inside the panel Ctrl stands for Command and Alt for Control).
class SearchKey {
public:
    enum class Kind { enter, shortcut, up, down, tab, escape };

    static SearchKey enter(bool command) { return SearchKey(Kind::enter, command, {}); }
    static SearchKey shortcut(QKeyCombination chord) { return SearchKey(Kind::shortcut, false, chord); }
    static SearchKey up() { return SearchKey(Kind::up, false, {}); }
    static SearchKey down() { return SearchKey(Kind::down, false, {}); }
    static SearchKey tab() { return SearchKey(Kind::tab, false, {}); }
    static SearchKey escape() { return SearchKey(Kind::escape, false, {}); }

    Kind kind() const { return m_kind; }
    // enter only: Command (Ctrl) or Control (Alt) was held.
    bool command() const { return m_command; }
    // shortcut only.
    QKeyCombination chord() const { return m_chord; }

    // What a key press in the field reports: nothing for typing, the five plain editing chords
    // (Ctrl with A, C, V, X or Z alone) and keys without meaning to the panel.
    static std::optional<SearchKey> fromKeyPress(int key, Qt::KeyboardModifiers modifiers);

    friend bool operator==(const SearchKey&, const SearchKey&) = default;

private:
    SearchKey(Kind kind, bool command, QKeyCombination chord) : m_kind(kind), m_command(command), m_chord(chord) {}

    Kind m_kind;
    bool m_command;
    QKeyCombination m_chord;
};
