import QtQuick
import Vantrel

// Three cards over the process list: CPU with its recent load, memory with its pressure, and
// the free disk space.
Item {
    id: header
    property QtObject monitor
    property color accent: Theme.accent

    readonly property bool hasSample: monitor ? monitor.hasSample : false

    implicitHeight: cards.height + 24

    component Stat: Rectangle {
        id: card
        property string title
        property string value
        property real fraction: 0
        default property alias extra: extraSlot.data

        width: (header.width - 24 - 20) / 3
        height: column.height + 24
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.04)

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6
            Text {
                text: card.title
                color: ViewSupport.secondaryLabel
                font.pixelSize: 11
                font.weight: Font.Medium
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "statValue"
                text: card.value
                color: ViewSupport.primaryLabel
                font.pixelSize: 20
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Item {
                width: parent.width
                height: 4
                Rectangle {
                    anchors.fill: parent
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                Rectangle {
                    height: parent.height
                    width: parent.width * Math.max(0, Math.min(1, card.fraction))
                    radius: 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.lighter(header.accent, 1.15) }
                        GradientStop { position: 1; color: header.accent }
                    }
                }
            }
            Item {
                id: extraSlot
                width: parent.width
                height: 18
            }
        }
    }

    Row {
        id: cards
        x: 12
        y: 12
        spacing: 10

        Stat {
            title: "CPU"
            value: header.hasSample ? Math.round(header.monitor.cpuUsedFraction * 100) + "%" : "\u2013"
            fraction: header.hasSample ? header.monitor.cpuUsedFraction : 0
            Sparkline {
                anchors.fill: parent
                values: header.monitor ? header.monitor.cpuHistory : []
                color: header.accent
            }
        }
        Stat {
            title: "Memory"
            value: header.hasSample ? ViewSupport.memoryBytes(header.monitor.memoryUsedBytes) : "\u2013"
            fraction: header.hasSample ? header.monitor.memoryUsedBytes / Math.max(header.monitor.memoryTotalBytes, 1) : 0
            Text {
                text: header.hasSample ? ViewSupport.capitalizedWords(header.monitor.memoryPressure) : ""
                color: ViewSupport.secondaryLabel
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
        }
        Stat {
            title: "Disk free"
            value: ViewSupport.fileBytes(header.monitor ? header.monitor.diskFree : 0)
            fraction: header.monitor && header.monitor.diskTotal > 0 ? 1 - header.monitor.diskFree / header.monitor.diskTotal : 0
            Text {
                text: "of " + ViewSupport.fileBytes(header.monitor ? header.monitor.diskTotal : 0)
                color: ViewSupport.secondaryLabel
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
        }
    }
}
