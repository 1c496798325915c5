import QtQuick
import Vantrel

// The control that records a global shortcut: shows the shortcut the Linux way, or
// "Press keys…" while it waits for a chord. Below it, why the last chord was refused, or why the
// shortcut does not work (another program holds it), with a button to record another.
Column {
    id: recorder
    required property ShortcutRecorderModel model
    property color accent: Theme.accent
    readonly property string message: model.recording ? model.notice : model.problem

    spacing: 4

    Row {
        anchors.right: parent.right
        spacing: 8
        SettingsButton {
            objectName: "recordAnotherButton"
            visible: !recorder.model.recording && recorder.model.problem.length > 0
            text: "Record Another…"
            onClicked: recorder.model.toggle()
        }
        SettingsButton {
            objectName: "recorderButton"
            minimumWidth: 110
            text: recorder.model.label
            color: recorder.model.recording ? Qt.rgba(recorder.accent.r, recorder.accent.g, recorder.accent.b, 0.35)
                                            : Qt.rgba(1, 1, 1, 0.1)
            onClicked: recorder.model.toggle()
        }
    }
    Text {
        objectName: "recorderMessage"
        visible: text.length > 0
        anchors.right: parent.right
        width: Math.min(implicitWidth, 300)
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        text: recorder.message
        color: recorder.model.recording ? Theme.secondary : "#ff9f0a"
        font.pixelSize: 11
        font.family: Theme.fontFamily
    }

    Component.onDestruction: if (model) model.stop()
}
