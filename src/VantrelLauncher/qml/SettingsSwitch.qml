import QtQuick
import Vantrel

// An on/off switch. `toggled` reports the user's change; `checked` follows the model.
Rectangle {
    id: control
    property bool checked
    property color accent: Theme.accent
    property real scale_: 1
    signal toggled(bool on)

    implicitWidth: 34 * scale_
    implicitHeight: 20 * scale_
    radius: height / 2
    color: checked ? accent : Qt.rgba(1, 1, 1, 0.16)
    activeFocusOnTab: true
    border.width: activeFocus ? 2 : 0
    border.color: Qt.lighter(accent, 1.4)

    Rectangle {
        width: parent.height - 4
        height: width
        radius: width / 2
        y: 2
        x: control.checked ? parent.width - width - 2 : 2
        color: "white"
        Behavior on x { NumberAnimation { duration: 90 } }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: control.toggled(!control.checked)
    }
    Keys.onSpacePressed: control.toggled(!control.checked)
}
