import QtQuick
import Vantrel

// A large key cap of the onboarding's welcome and done pages. A one-character label is set
// larger on a square cap; a longer one on a wider cap.
Item {
    id: cap
    property string label
    readonly property bool single: label.length <= 1

    implicitWidth: Math.max(single ? 50 : 104, caption.implicitWidth + 24)
    implicitHeight: 50

    // The accent glow above and the dark shadow below, in layers so they draw without shaders.
    SoftShadow {
        anchors.fill: face
        radius: 18
        cornerRadius: 11
        offsetY: -4
        color: Theme.accent
        strength: 0.35
    }
    SoftShadow {
        anchors.fill: face
        radius: 10
        cornerRadius: 11
        offsetY: 6
        color: "black"
        strength: 0.6
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 11
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.14, 0.15, 0.17, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.08, 0.085, 0.10, 1) }
        }
    }
    Text {
        id: caption
        objectName: "keycapLabel"
        anchors.centerIn: parent
        text: cap.label
        color: Theme.text
        font.pixelSize: cap.single ? 19 : 14
        font.family: Theme.fontFamily
    }
}
