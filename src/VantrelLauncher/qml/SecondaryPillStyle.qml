import QtQuick
import Vantrel
import QtQuick.Controls.Basic

Button {
    id: control
    property bool prominent: false

    implicitHeight: 30
    implicitWidth: contentItem.implicitWidth + 30
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        color: control.prominent ? "white" : Theme.text
        font.pixelSize: 13
        font.family: Theme.fontFamily
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Item {
        Rectangle {
            visible: control.prominent
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: Theme.accent
            opacity: 0.2
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.prominent ? Theme.accent : Theme.background
            opacity: control.down ? (control.prominent ? 0.85 : 0.7) : 1
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 0.75
            border.color: Qt.rgba(1, 1, 1, control.prominent ? 0 : 0.1)
        }
    }
}
