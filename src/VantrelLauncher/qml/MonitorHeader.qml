import QtQuick
import Vantrel

// Three cards over the process list: CPU with its recent load, memory with its pressure, and
// the free disk space.
Item {
    id: header
    // The monitor's figures (SystemMonitorModel), given one by one so the header holds no model.
    property bool hasSample: false
    property real cpuUsedFraction: 0
    property var cpuHistory: []
    property real memoryUsedBytes: 0
    property real memoryTotalBytes: 0
    property string memoryPressure
    property real diskFree: 0
    property real diskTotal: 0
    property color accent: Theme.accent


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
            value: header.hasSample ? Math.round(header.cpuUsedFraction * 100) + "%" : "\u2013"
            fraction: header.hasSample ? header.cpuUsedFraction : 0
            Sparkline {
                anchors.fill: parent
                values: header.cpuHistory
                color: header.accent
            }
        }
        Stat {
            title: "Memory"
            value: header.hasSample ? ViewSupport.memoryBytes(header.memoryUsedBytes) : "\u2013"
            fraction: header.hasSample ? header.memoryUsedBytes / Math.max(header.memoryTotalBytes, 1) : 0
            Text {
                text: header.hasSample ? ViewSupport.capitalizedWords(header.memoryPressure) : ""
                color: ViewSupport.secondaryLabel
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
        }
        Stat {
            title: "Disk free"
            value: ViewSupport.fileBytes(header.diskFree)
            fraction: header.diskTotal > 0 ? 1 - header.diskFree / header.diskTotal : 0
            Text {
                text: "of " + ViewSupport.fileBytes(header.diskTotal)
                color: ViewSupport.secondaryLabel
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
        }
    }
}
