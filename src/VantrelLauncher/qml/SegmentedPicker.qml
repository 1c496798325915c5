import QtQuick
import Vantrel

// A choice among a few labelled options, as one row of segments.
Rectangle {
    id: picker
    property var options: []
    property int currentIndex: -1
    property color accent: Theme.accent
    signal activated(int index)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 26
    radius: 7
    color: Qt.rgba(1, 1, 1, 0.08)

    Row {
        id: segments
        x: 2
        y: 2
        Repeater {
            model: picker.options
            delegate: Rectangle {
                required property int index
                required property string modelData
                objectName: "segment_" + modelData
                width: segmentLabel.implicitWidth + 16
                height: 22
                radius: 5
                color: index === picker.currentIndex ? picker.accent : "transparent"
                Text {
                    id: segmentLabel
                    anchors.centerIn: parent
                    text: parent.modelData
                    color: Theme.text
                    font.pixelSize: 12
                    font.family: Theme.fontFamily
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: picker.activated(parent.index)
                }
            }
        }
    }
}
