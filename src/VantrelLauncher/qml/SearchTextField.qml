import QtQuick
import Vantrel

// The panel's one text field. Its text follows `text` both ways without echoing (so typing never
// moves the caret), every new `focusToken` gives it the keyboard with the caret at the end, and
// each key press is first offered to `onKey` (key, modifiers) → handled.
Item {
    id: field
    property string text
    property string placeholder
    property real fontSize: 20
    property int focusToken: 0
    property var onKey: null
    property color selectionColor: Theme.accent
    signal edited(string text)

    readonly property alias input: input

    TextInput {
        id: input
        objectName: "searchInput"
        anchors.fill: parent
        verticalAlignment: TextInput.AlignVCenter
        color: "white"
        selectionColor: field.selectionColor
        selectedTextColor: "white"
        selectByMouse: true
        clip: true
        font.pixelSize: Math.round(field.fontSize)
        font.family: Theme.fontFamily

        Keys.onPressed: event => {
            event.accepted = field.onKey ? field.onKey(event.key, event.modifiers) : false
        }
        onTextEdited: {
            if (text !== field.text)
                field.edited(text)
        }
    }

    Text {
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        visible: input.text.length === 0
        text: field.placeholder
        elide: Text.ElideRight
        color: Qt.rgba(1, 1, 1, 0.3)
        font: input.font
    }

    onTextChanged: {
        if (input.text !== text) {
            input.text = text
            input.cursorPosition = input.text.length
        }
    }
    onFocusTokenChanged: takeFocus()
    Component.onCompleted: {
        input.text = text
        takeFocus()
    }

    function takeFocus() {
        Qt.callLater(() => {
            input.forceActiveFocus()
            input.cursorPosition = input.text.length
        })
    }
}
