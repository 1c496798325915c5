import QtQuick
import Vantrel

// An answer: its code blocks in monospaced boxes and its prose with inline styles. The text is
// escaped before styling, and only http, https and mailto links open.
Column {
    id: markdown
    property string text
    property color linkColor: Theme.accent

    spacing: 10

    Repeater {
        model: ViewSupport.markdownBlocks(markdown.text)

        Loader {
            required property var modelData
            width: markdown.width
            sourceComponent: modelData.isCode ? codeBlock : prose

            Component {
                id: codeBlock
                Rectangle {
                    objectName: "codeBlock"
                    width: markdown.width
                    height: code.implicitHeight
                    radius: 9
                    color: Qt.rgba(1, 1, 1, 0.06)
                    TextEdit {
                        id: code
                        width: parent.width
                        padding: 12
                        text: modelData.text
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        wrapMode: TextEdit.WrapAnywhere
                        color: ViewSupport.primaryLabel
                        selectionColor: markdown.linkColor
                        font.family: ViewSupport.monospaceFont
                        font.pixelSize: 13
                    }
                }
            }

            Component {
                id: prose
                TextEdit {
                    objectName: "prose"
                    width: markdown.width
                    text: ViewSupport.markdownHtml(modelData.text, markdown.linkColor)
                    textFormat: TextEdit.RichText
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    wrapMode: TextEdit.Wrap
                    color: ViewSupport.primaryLabel
                    selectionColor: markdown.linkColor
                    font.pixelSize: 14
                    font.family: Theme.fontFamily
                    onLinkActivated: link => ViewSupport.openLink(link)

                    HoverHandler {
                        cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                    }
                }
            }
        }
    }
}
