import QtQuick
import Vantrel
import QtQuick.Controls.Basic

// The main call to action: an accent capsule as wide as it is offered, with a soft glow.
Button {
    id: control
    property real pillHeight: 40

    implicitHeight: pillHeight
    implicitWidth: contentItem.implicitWidth + 40
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        color: "white"
        font.pixelSize: 14
        font.family: Theme.fontFamily
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Item {
        // The glow is layered rectangles, so it draws without shader support.
        Repeater {
            model: 3
            Rectangle {
                anchors.fill: parent
                anchors.margins: -(index + 1) * 3
                radius: height / 2
                color: Theme.accent
                opacity: 0.12 - index * 0.035
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.accent
            opacity: control.down ? 0.85 : 1
        }
    }
}
