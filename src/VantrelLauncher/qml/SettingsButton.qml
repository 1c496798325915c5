import QtQuick
import Vantrel

// A plain push button of the settings forms.
Rectangle {
    id: button
    property string text
    property string symbol
    property bool destructive: false
    property bool borderless: false
    property bool enabled_: true
    property real minimumWidth: 0
    signal clicked()

    implicitWidth: Math.max(minimumWidth, (symbol.length > 0 ? icon.implicitWidth : label.implicitWidth) + (borderless ? 8 : 24))
    implicitHeight: 26
    radius: 6
    opacity: enabled_ ? 1 : 0.35
    color: borderless ? "transparent" : (area.pressed ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(1, 1, 1, 0.1))
    activeFocusOnTab: enabled_
    border.width: activeFocus ? 1 : 0
    border.color: Theme.secondary

    Text {
        id: label
        visible: button.symbol.length === 0
        anchors.centerIn: parent
        text: button.text
        color: button.destructive ? "#ff6961" : Theme.text
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }
    SymbolIcon {
        id: icon
        visible: button.symbol.length > 0
        anchors.centerIn: parent
        name: button.symbol
        size: 12
        color: Theme.secondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled_
        onClicked: button.clicked()
    }
    Keys.onSpacePressed: if (enabled_) clicked()
}
