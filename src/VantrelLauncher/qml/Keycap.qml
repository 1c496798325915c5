import QtQuick
import Vantrel

// A key drawn as a small raised cap, e.g. "Ctrl" or "↩".
Item {
    id: cap
    property string label
    property real size: 11

    implicitWidth: Math.max(size * 1.9, caption.implicitWidth + 12)
    implicitHeight: size * 1.75

    // The shadow is a plain offset layer so it draws without shader support.
    Rectangle {
        anchors.fill: face
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.45)
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 6
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.16, 0.165, 0.18, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.1, 0.1, 0.11, 1) }
        }
    }
    Text {
        id: caption
        anchors.centerIn: parent
        text: cap.label
        color: Theme.secondary
        font.pixelSize: Math.round(cap.size)
        font.family: Theme.fontFamily
    }
}
