import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vantrel

// The preview window of one file: an image, the start of a text, or what kind of file it is.
Window {
    id: panel

    required property QuickLook quickLook

    width: 720
    height: 540
    minimumWidth: 320
    minimumHeight: 240
    flags: Qt.Window | Qt.WindowStaysOnTopHint
    title: quickLook.fileName
    color: "#1c1d22"

    Item {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: panel.quickLook.close()
        Keys.onSpacePressed: panel.quickLook.close()

        Image {
            id: previewImage
            objectName: "previewImage"
            visible: panel.quickLook.kind === "image"
            anchors.fill: parent
            anchors.margins: 12
            anchors.bottomMargin: footer.height + 12
            source: visible ? panel.quickLook.url : ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            // A huge photo is decoded smaller; a small one at its own size.
            sourceSize: panel.quickLook.imageDecodeSize
        }

        ScrollView {
            visible: panel.quickLook.kind === "text"
            anchors.fill: parent
            anchors.margins: 12
            anchors.bottomMargin: footer.height + 12

            TextArea {
                objectName: "previewText"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "monospace"
                color: "#e8e8ee"
                text: panel.quickLook.text + (panel.quickLook.truncated ? "\n…" : "")
                background: null
            }
        }

        Column {
            visible: panel.quickLook.kind !== "image" && panel.quickLook.kind !== "text"
            anchors.centerIn: parent
            spacing: 8

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: panel.quickLook.fileName
                color: "#e8e8ee"
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
        }

        Text {
            id: footer
            objectName: "previewDetails"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            text: panel.quickLook.details
            color: "#9a9aa6"
            font.pixelSize: 12
        }
    }
}
