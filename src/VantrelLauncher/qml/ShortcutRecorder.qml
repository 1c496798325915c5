import QtQuick
import Vantrel

// The control that records a global shortcut: shows the shortcut the Linux way, or
// "Press keys…" while it waits for a chord.
SettingsButton {
    id: recorder
    required property ShortcutRecorderModel model
    property color accent: Theme.accent

    minimumWidth: 110
    text: model.label
    color: model.recording ? Qt.rgba(accent.r, accent.g, accent.b, 0.35) : Qt.rgba(1, 1, 1, 0.1)
    onClicked: model.toggle()
    Component.onDestruction: if (model) model.stop()
}
