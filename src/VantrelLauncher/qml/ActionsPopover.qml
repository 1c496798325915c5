import QtQuick
import Vantrel

// The selected result's actions, one highlighted; Return runs it, a click runs any.
Item {
    id: popover
    property string title
    property var actions: []
    property int highlighted: 0
    property color accent: Theme.accent
    signal chosen(int index)

    width: 290
    height: column.height + 12

    SoftShadow {
        anchors.fill: parent
        radius: 24
        cornerRadius: 18
        offsetY: 12
        strength: 0.6
        layers: 8
    }
    CardBackground {
        anchors.fill: parent
        cornerRadius: 18
        fill: Theme.raised
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)
    }

    Column {
        id: column
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 2

        Text {
            width: parent.width
            leftPadding: 10
            rightPadding: 10
            topPadding: 6
            bottomPadding: 6
            text: popover.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.tertiary
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }

        Repeater {
            model: popover.actions
            Item {
                id: action
                required property int index
                required property var modelData
                readonly property bool lit: index === popover.highlighted
                readonly property bool destructive: modelData.isDestructive
                objectName: "action_" + index
                width: column.width
                height: 30

                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: !action.lit ? "transparent" : action.destructive ? Qt.rgba(1, 0.27, 0.23, 0.85) : popover.accent
                }
                SymbolIcon {
                    id: actionIcon
                    x: 10
                    width: 18
                    anchors.verticalCenter: parent.verticalCenter
                    name: action.modelData.icon
                    size: 12
                    color: action.lit ? "white" : action.destructive ? "#ff453a" : ViewSupport.secondaryLabel
                }
                Text {
                    x: actionIcon.x + 18 + 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: shortcut.x - x - 8
                    text: action.modelData.title
                    elide: Text.ElideRight
                    color: action.lit ? "white" : action.destructive ? "#ff453a" : ViewSupport.primaryLabel
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                }
                Text {
                    id: shortcut
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: action.modelData.shortcut
                    color: action.lit ? Qt.rgba(1, 1, 1, 0.8) : ViewSupport.secondaryLabel
                    font.pixelSize: 12
                    font.family: Theme.fontFamily
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: popover.chosen(action.index)
                }
            }
        }
    }
}
