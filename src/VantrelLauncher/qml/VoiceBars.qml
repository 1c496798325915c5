import QtQuick

// Seven bars that follow the microphone level, each swaying on its own phase.
Item {
    id: root
    property real level: 0
    property var weights: [0.35, 0.6, 0.85, 1.0, 0.85, 0.6, 0.35]
    // Seconds since 1 January 2001 UTC, refreshed at most 30 times a second.
    property real t: 0

    implicitWidth: 38
    implicitHeight: 16

    Timer {
        interval: 33
        running: root.visible
        repeat: true
        triggeredOnStart: true
        onTriggered: root.t = Date.now() / 1000 - 978307200
    }

    Row {
        anchors.centerIn: parent
        spacing: 2.5

        Repeater {
            model: root.weights.length

            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 2.5
                height: 3 + (0.75 + 0.25 * Math.sin(9 * root.t + 1.3 * index)) * 13 * root.level * root.weights[index]
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.92)
            }
        }
    }
}
