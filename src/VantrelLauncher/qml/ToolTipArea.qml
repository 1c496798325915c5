import QtQuick
import QtQuick.Controls

// Hover help for the item it fills; it takes no clicks.
MouseArea {
    property string text
    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.NoButton
    ToolTip.visible: containsMouse && text.length > 0
    ToolTip.delay: 600
    ToolTip.text: text
}
