import QtQuick
import Vantrel

// A row of the AI tab's command and agent lists: symbol, title, an optional second line or
// badge, and "Edit". Lists may be long, so a row is a handful of plain items.
Item {
    id: row
    required property int index
    required property string key
    required property string symbol
    required property string title
    required property string detail
    required property bool marked
    property string badge
    property color accent: Theme.accent
    signal edit()

    width: parent ? parent.width : 0
    implicitHeight: detail.length > 0 ? 44 : 38

    SymbolIcon {
        id: icon
        x: 0
        width: 20
        anchors.verticalCenter: parent.verticalCenter
        name: row.symbol
        color: row.accent
    }
    Text {
        id: titleText
        x: 28
        y: row.detail.length > 0 ? 6 : (row.height - height) / 2
        text: row.title
        color: Theme.text
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }
    Text {
        visible: row.detail.length > 0
        x: 28
        y: titleText.y + titleText.height + 1
        text: row.detail
        color: Theme.secondary
        font.pixelSize: 11
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "rowBadge"
        visible: row.marked && row.badge.length > 0
        x: titleText.x + titleText.width + 8
        anchors.verticalCenter: titleText.verticalCenter
        text: row.badge
        color: row.accent
        font.pixelSize: 10
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "editButton"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: "Edit"
        color: editArea.pressed ? Theme.secondary : Theme.text
        font.pixelSize: 13
        font.family: Theme.fontFamily
        MouseArea {
            id: editArea
            anchors.fill: parent
            anchors.margins: -4
            onClicked: row.edit()
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.hairline
    }
}
