import QtQuick

// Three dots that brighten one after another, left to right.
Item {
    id: root
    // Seconds since 1 January 2001 UTC, refreshed at most 30 times a second.
    property real t: 0

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Timer {
        interval: 33
        running: root.visible
        repeat: true
        triggeredOnStart: true
        onTriggered: root.t = Date.now() / 1000 - 978307200
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Repeater {
            model: 3

            Rectangle {
                required property int index
                width: 4
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.35 + 0.6 * Math.max(0, Math.sin(5 * root.t - 0.7 * index)))
            }
        }
    }
}
