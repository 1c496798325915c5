import QtQuick
import QtQuick.Controls
import Vantrel

// A multi-line field of the settings forms, at least `minimumHeight` high. `edited` reports the
// user's text; `value` follows the model.
Rectangle {
    id: box
    property string value
    property real minimumHeight: 110
    property alias editor: area
    signal edited(string text)

    implicitHeight: Math.max(minimumHeight, area.implicitHeight + 12)
    radius: 6
    color: Theme.background
    border.width: 1
    border.color: area.activeFocus ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.1)

    ScrollView {
        anchors.fill: parent
        anchors.margins: 4
        TextArea {
            id: area
            text: box.value
            color: Theme.text
            selectionColor: Theme.accent
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 13
            font.family: Theme.fontFamily
            background: null
            onTextChanged: if (text !== box.value) box.edited(text)
        }
    }
}
