import QtQuick
import Vantrel

// One row of a settings form: a label on the left and the row's control on the right.
Item {
    id: row
    property string label
    property bool separator: true
    default property alias trailing: controls.data

    width: parent ? parent.width : 0
    implicitHeight: Math.max(38, controls.implicitHeight + 12)

    Text {
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - controls.width - 12
        elide: Text.ElideRight
        text: row.label
        color: Theme.text
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }
    Row {
        id: controls
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
    Rectangle {
        visible: row.separator
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.hairline
    }
}
