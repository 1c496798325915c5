import QtQuick
import QtQuick.Controls
import Vantrel

// The list side of the snippet and quicklink editors: one row per record with a second line,
// and a bar with add and remove below the rows.
Rectangle {
    id: pane
    required property RecordListEditor editor
    property color accent: Theme.accent
    // Extra controls at the right end of the bar.
    default property alias barItems: barExtras.data

    color: Qt.rgba(1, 1, 1, 0.03)

    ListView {
        id: list
        objectName: "recordList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.top
        anchors.margins: 6
        clip: true
        spacing: 2
        model: pane.editor.rows
        currentIndex: pane.editor.selectedRow
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }
        delegate: Rectangle {
            id: recordRow
            required property int index
            required property string title
            required property string detail
            required property bool hasDetail
            readonly property bool selected: index === pane.editor.selectedRow

            width: ListView.view.width
            height: lines.implicitHeight + 12
            radius: 6
            color: selected ? Qt.rgba(pane.accent.r, pane.accent.g, pane.accent.b, 0.45) : "transparent"

            Column {
                id: lines
                x: 8
                y: 6
                width: parent.width - 16
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: recordRow.title
                    color: Theme.text
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                }
                Text {
                    visible: recordRow.hasDetail
                    width: parent.width
                    elide: Text.ElideRight
                    text: recordRow.detail
                    color: Theme.secondary
                    font.pixelSize: 11
                    font.family: ViewSupport.monospaceFont
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: pane.editor.select(recordRow.index)
            }
        }
    }

    Rectangle {
        id: bar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 38
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: Theme.hairline }
        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            SettingsButton { objectName: "addButton"; symbol: "plus"; borderless: true; onClicked: pane.editor.add() }
            SettingsButton {
                objectName: "removeButton"
                symbol: "minus"
                borderless: true
                enabled_: pane.editor.hasSelection
                onClicked: pane.editor.remove()
            }
        }
        Row {
            id: barExtras
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
        }
    }
}
