import QtQuick
import QtQuick.Controls
import Vantrel

// The launcher panel until its real view lands: the card, a search field and the mode's name.
Item {
    id: root
    required property QtObject model

    implicitWidth: 700
    implicitHeight: 460

    VisualEffect {
        anchors.fill: parent
        cornerRadius: 14
    }

    TextField {
        id: field
        objectName: "searchField"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        height: 44
        focus: true
        placeholderText: "Search for apps and commands…"
        text: root.model.query
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 20
        background: null
        onTextEdited: root.model.query = text
        Keys.onEscapePressed: root.model.close()
    }

    Component.onCompleted: field.forceActiveFocus()

    Connections {
        target: root.model
        function onFieldTokenChanged() {
            field.forceActiveFocus()
            field.cursorPosition = field.text.length
        }
    }

    Text {
        anchors.centerIn: parent
        text: root.model.modeName
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
}
