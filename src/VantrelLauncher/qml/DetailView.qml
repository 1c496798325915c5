import QtQuick
import Vantrel

// The preview beside the clipboard and snippet lists: a text, a picture or a large value with its
// caption, and under it the row's subtitle.
Item {
    id: view
    property var detail: ({})      // { kind: "text"|"image"|"big", value, url, caption }
    property string subtitle

    readonly property string kind: detail && detail.kind ? detail.kind : ""

    Item {
        id: body
        x: 16
        y: 16
        width: parent.width - 32
        height: (footer.visible ? footer.y - 12 : parent.height - 16) - y

        Flickable {
            id: textScroll
            visible: view.kind === "text"
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: textBody.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            TextEdit {
                id: textBody
                objectName: "detailText"
                width: textScroll.width
                text: view.kind === "text" ? view.detail.value : ""
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: ViewSupport.primaryLabel
                selectionColor: Theme.accent
                font.family: ViewSupport.looksLikeCode(text) ? ViewSupport.monospaceFont : Theme.fontFamily
                font.pixelSize: 13
            }
        }

        Image {
            visible: view.kind === "image"
            anchors.fill: parent
            source: view.kind === "image" ? view.detail.url : ""
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(800, 800)
            cache: false
            smooth: true
        }

        Column {
            visible: view.kind === "big"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 4
            TextEdit {
                objectName: "detailValue"
                width: parent.width
                text: view.kind === "big" ? view.detail.value : ""
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                wrapMode: TextEdit.Wrap
                color: Theme.text
                selectionColor: Theme.accent
                font.pixelSize: 34
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                width: parent.width
                text: view.kind === "big" ? view.detail.caption : ""
                wrapMode: Text.WordWrap
                color: ViewSupport.secondaryLabel
                font.pixelSize: 13
                font.family: Theme.fontFamily
            }
        }
    }

    Column {
        id: footer
        visible: view.subtitle.length > 0
        x: 16
        width: parent.width - 32
        y: parent.height - 16 - height
        spacing: 12
        Rectangle {
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.1)
            opacity: 0.6
        }
        Text {
            objectName: "detailFooter"
            width: parent.width
            text: view.subtitle
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: ViewSupport.secondaryLabel
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }
    }
}
