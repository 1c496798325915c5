import QtQuick
import Vantrel

// One result: its icon, title, subtitle, accessory (key caps or a short text) and kind chip,
// 44 high, on a raised band when selected.
Item {
    id: row
    property string title
    property string subtitle
    property string kind
    property string accessory
    // A global shortcut's key caps, drawn in place of the accessory text.
    property var accessoryCaps: []
    property bool accessoryUnavailable: false
    property string iconKind
    property string iconName
    property string iconTint
    property url iconUrl
    property string appIcon
    property bool selected: false
    property color accent: Theme.accent

    readonly property bool accessoryIsShortcut: accessoryCaps.length > 0

    implicitHeight: 44

    Rectangle {
        anchors.fill: parent
        visible: row.selected
        radius: 14
        color: Theme.raised
    }

    ItemIconView {
        id: icon
        x: 10
        width: 30
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        kind: row.iconKind
        name: row.iconName
        tint: row.iconTint
        url: row.iconUrl
        appIcon: row.appIcon
        selected: row.selected
        accent: row.accent
    }

    Text {
        id: titleText
        x: icon.x + icon.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, trailing.x - 8 - x)
        text: row.title
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.text
        opacity: row.selected ? 1.0 : 0.9
        font.pixelSize: 14
        font.letterSpacing: -0.15
        font.family: Theme.fontFamily
    }

    Text {
        x: titleText.x + titleText.width + 12
        anchors.baseline: titleText.baseline
        visible: row.subtitle.length > 0 && width > 12
        width: Math.max(0, Math.min(implicitWidth, trailing.x - 8 - x))
        text: row.subtitle
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.tertiary
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Row {
            visible: row.accessoryIsShortcut
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Repeater {
                model: row.accessoryCaps
                Keycap {
                    label: modelData
                    size: 10
                }
            }
            Text {
                visible: row.accessoryUnavailable
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 3
                text: "Taken by another program"
                color: Theme.tertiary
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
        }
        Text {
            visible: row.accessory.length > 0 && !row.accessoryIsShortcut
            anchors.verticalCenter: parent.verticalCenter
            text: row.accessory
            color: Theme.secondary
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: chipText.implicitWidth + 16
            height: 20
            radius: 10
            color: row.selected ? Theme.background : Qt.rgba(Theme.raised.r, Theme.raised.g, Theme.raised.b, 0.7)
            Text {
                id: chipText
                anchors.centerIn: parent
                text: row.kind.toLowerCase()
                color: Theme.tertiary
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
        }
    }
}
