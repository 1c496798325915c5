import QtQuick
import Vantrel

// A script's text output in a scrolling, selectable box.
Item {
    id: box
    property string output

    Rectangle {
        anchors.fill: parent
        anchors.margins: 12
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.05)

        Flickable {
            id: flick
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: text.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            TextEdit {
                id: text
                objectName: "scriptOutput"
                width: flick.width
                padding: 14
                text: box.output
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: ViewSupport.primaryLabel
                selectionColor: Theme.accent
                font.family: ViewSupport.monospaceFont
                font.pixelSize: 13
            }
        }
    }
}
