import QtQuick
import QtQuick.Controls
import Vantrel

// The floating note: a plain text editor over the translucent card, with a live word count.
Item {
    id: root
    required property NoteModel model

    implicitWidth: 360
    implicitHeight: 420

    VisualEffect {
        anchors.fill: parent
        cornerRadius: 0
    }

    ScrollView {
        id: scroller
        focus: true
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 28
        anchors.bottomMargin: 10

        TextArea {
            id: editor
            objectName: "noteEditor"
            text: root.model.text
            focus: true
            wrapMode: TextEdit.Wrap
            color: Theme.text
            selectionColor: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: 14
            background: null
            onTextChanged: if (root.model.text !== text) root.model.text = text
        }
    }

    Component.onCompleted: editor.forceActiveFocus()

    Text {
        objectName: "noteProblem"
        visible: root.model.saveProblem.length > 0
        text: root.model.saveProblem
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        wrapMode: Text.Wrap
        color: "#ff9f6b"
        font.pixelSize: 10
    }

    Text {
        objectName: "noteWordCount"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: root.model.wordCount + " words"
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 10
    }
}
