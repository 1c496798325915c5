import QtQuick
import Vantrel

// An answer: its code blocks in monospaced boxes and its prose with inline styles. The text is
// escaped before styling, and only http, https and mailto links open. While an answer streams in,
// only the piece that changed (its last paragraph) is rendered and laid out again.
Column {
    id: markdown
    property string text
    property color linkColor: Theme.accent

    MarkdownBlockModel {
        id: pieces
        text: markdown.text
        linkColor: markdown.linkColor
    }

    Repeater {
        model: pieces

        Item {
            required property int index
            required property string blockText
            required property bool isCode
            required property string html
            required property bool startsBlock
            width: markdown.width
            // Blocks stand 10 apart; the paragraphs of one block follow each other as one text.
            height: piece.height + piece.y

            Loader {
                id: piece
                y: startsBlock && index > 0 ? 10 : 0
                width: parent.width
                sourceComponent: isCode ? codeBlock : prose
            }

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
                        text: blockText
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
                    text: html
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
