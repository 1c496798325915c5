import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 750
    height: 474
    visible: true
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#1c1d22"
    title: "Vantrel"

    Text {
        anchors.centerIn: parent
        color: "#e8e8ee"
        font.pixelSize: 18
        text: "Vantrel"
    }
}
