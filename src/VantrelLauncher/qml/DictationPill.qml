import QtQuick
import Vantrel

// The dictation overlay: a dark capsule at the bottom centre of its 360 × 44 window.
Item {
    id: root
    required property DictationOverlayModel model

    implicitWidth: 360
    implicitHeight: 44

    readonly property real contentWidth: root.model.showsDownload ? downloadLabel.implicitWidth
                                         : root.model.showsError ? errorLabel.width
                                         : root.model.showsBars ? listeningRow.implicitWidth
                                         : 38

    Rectangle {
        id: pill
        objectName: "pill"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: root.contentWidth + 24
        height: 28
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.82)
        border.width: 0.75
        border.color: Qt.rgba(1, 1, 1, 0.14)

        Behavior on width {
            SpringAnimation { spring: 6; damping: 0.5; epsilon: 0.25 }
        }

        Text {
            id: downloadLabel
            anchors.centerIn: parent
            visible: root.model.showsDownload
            text: root.model.downloadText
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.75)
        }

        Text {
            id: errorLabel
            anchors.centerIn: parent
            visible: root.model.showsError
            width: Math.min(implicitWidth, 320)
            text: root.model.message
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.8)
        }

        Row {
            id: listeningRow
            anchors.centerIn: parent
            visible: root.model.showsBars
            spacing: 8

            VoiceBars {
                anchors.verticalCenter: parent.verticalCenter
                level: root.model.level
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.handsFree
                text: qsTr("esc")
                font.family: Theme.fontFamily
                // Pixel sizes are whole numbers: 9.5 points round up.
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.45)
            }
        }

        ThinkingDots {
            anchors.centerIn: parent
            width: 38
            visible: root.model.showsDots
        }
    }
}
