import QtQuick
import Vantrel

// One row of the onboarding's lists on its card: an icon badge, a title with a line of detail,
// and at its end either the check mark (once done) or the row's button, never both.
CardBackground {
    id: row
    property bool done: false
    property string icon
    property string title
    property string detail
    property string buttonText: "Allow"
    property bool prominent: false
    signal activated()

    cornerRadius: 20
    fill: Theme.raised
    implicitHeight: content.implicitHeight + 24
    height: implicitHeight

    Row {
        id: content
        x: 14
        y: 12
        width: row.width - 28
        spacing: 13

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            // The glow of a done badge, in layers so it draws without shaders.
            SoftShadow {
                anchors.fill: parent
                visible: row.done
                radius: 8
                cornerRadius: 11
                color: Theme.accent
                strength: 0.45
            }
            Rectangle {
                anchors.fill: parent
                radius: 11
                antialiasing: true
                color: row.done ? Theme.accent : Theme.background
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: row.icon
                size: 14
                color: row.done ? "white" : Theme.accent
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 36 - trailing.width - 2 * content.spacing
            spacing: 2
            Text {
                objectName: "rowTitle"
                text: row.title
                color: Theme.text
                font.pixelSize: 14
                font.letterSpacing: -0.2
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "rowDetail"
                width: parent.width
                text: row.detail
                color: Theme.secondary
                font.pixelSize: 12
                font.family: Theme.fontFamily
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(10, row.done ? check.implicitWidth : button.implicitWidth)
            height: Math.max(check.implicitHeight, button.implicitHeight)
            SymbolIcon {
                id: check
                objectName: "rowCheck"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.done
                name: "checkmark"
                size: 12
                color: Theme.accent
            }
            SecondaryPillStyle {
                id: button
                objectName: "rowButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.done
                focusPolicy: Qt.NoFocus
                text: row.buttonText
                prominent: row.prominent
                onClicked: row.activated()
            }
        }
    }
}
