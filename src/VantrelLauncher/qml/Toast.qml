import QtQuick
import Vantrel

// A short message under the search bar: the accent check mark for something done, a red cross
// for something that did not happen. Fades in and out.
Item {
    id: toast
    property bool shown: false
    property string text
    property bool failure: false
    property color accent: Theme.accent

    // The last text stays while the toast fades out (the model keeps `failure` meanwhile).
    property string shownText
    onTextChanged: if (text.length > 0) shownText = text

    width: capsule.width
    height: capsule.height
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 180 } }

    SoftShadow {
        anchors.fill: capsule
        radius: 12
        cornerRadius: capsule.radius
        offsetY: 6
        strength: 0.5
        layers: 5
    }
    Rectangle {
        id: capsule
        width: row.width + 7 + 14
        height: row.height + 12
        radius: height / 2
        color: Theme.raised
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)

        Row {
            id: row
            x: 7
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Rectangle {
                width: 18
                height: 18
                radius: 9
                color: toast.failure ? "#ff453a" : toast.accent
                SymbolIcon {
                    objectName: "toastSymbol"
                    anchors.centerIn: parent
                    name: toast.failure ? "xmark" : "checkmark"
                    size: 9
                    color: "white"
                }
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                text: toast.shownText
                color: Theme.text
                font.pixelSize: 13
                font.family: Theme.fontFamily
            }
        }
    }
}
