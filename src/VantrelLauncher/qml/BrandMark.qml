import QtQuick
import Vantrel

// Four coloured tiles on a light plate.
Rectangle {
    id: mark
    property real size: 28

    readonly property real gap: Math.max(size / 14, 1)
    readonly property real padding: size * 0.14
    readonly property real inner: size - 2 * padding - gap
    readonly property real tileRadius: Math.max(size * 0.07, 1)

    width: size
    height: size
    radius: size * 0.27
    color: Theme.text

    Column {
        anchors.centerIn: parent
        spacing: mark.gap
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: mark.gap
            Rectangle { width: mark.inner * 0.625; height: mark.inner * 0.375; radius: mark.tileRadius; color: Qt.rgba(0.412, 0.816, 0.643, 1) }
            Rectangle { width: mark.inner * 0.375; height: mark.inner * 0.375; radius: mark.tileRadius; color: Qt.rgba(0.851, 0.678, 0.365, 1) }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: mark.gap
            Rectangle { width: mark.inner * 0.625; height: mark.inner * 0.625; radius: mark.tileRadius; color: Qt.rgba(0.569, 0.725, 0.859, 1) }
            Rectangle { width: mark.inner * 0.375; height: mark.inner * 0.625; radius: mark.tileRadius; color: Qt.rgba(0.878, 0.471, 0.435, 1) }
        }
    }
}
