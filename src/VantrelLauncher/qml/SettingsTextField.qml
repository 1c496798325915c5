import QtQuick
import QtQuick.Controls
import Vantrel

// A single-line field of the settings forms. `edited` reports what the user typed, keystroke by
// keystroke; `value` follows the model.
TextField {
    id: field
    property string value
    signal edited(string text)

    text: value
    implicitWidth: 300
    color: Theme.text
    placeholderTextColor: Theme.tertiary
    selectionColor: Theme.accent
    selectByMouse: true
    font.pixelSize: 13
    font.family: Theme.fontFamily
    leftPadding: 8
    rightPadding: 8
    background: Rectangle {
        radius: 6
        color: Theme.background
        border.width: 1
        border.color: field.activeFocus ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.1)
    }
    onTextEdited: field.edited(text)
}
