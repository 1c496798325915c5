import QtQuick
import Vantrel

Rectangle {
    id: badge
    property string label

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 26
    radius: height / 2
    color: Theme.background

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2713"
            color: Theme.accent
            font.pixelSize: 10
            font.bold: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.label
            color: Theme.accent
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }
    }
}
