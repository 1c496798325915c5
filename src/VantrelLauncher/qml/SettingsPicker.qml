import QtQuick
import QtQuick.Controls
import Vantrel

// A pop-up choice among text options: the button shows the chosen option, a click lists them all.
Rectangle {
    id: picker
    property var options: []
    property int currentIndex: -1
    // Shown when no option is chosen.
    property string placeholder
    property color accent: Theme.accent
    signal activated(int index)

    implicitWidth: 260
    implicitHeight: 26
    radius: 6
    color: area.pressed ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(1, 1, 1, 0.08)
    activeFocusOnTab: true
    border.width: activeFocus ? 1 : 0
    border.color: Theme.secondary

    Text {
        objectName: "pickerLabel"
        x: 8
        width: parent.width - 30
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: picker.currentIndex >= 0 && picker.currentIndex < picker.options.length
              ? picker.options[picker.currentIndex] : picker.placeholder
        color: picker.currentIndex >= 0 ? Theme.text : Theme.tertiary
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }
    SymbolIcon {
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.up.chevron.down"
        size: 10
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: picker.openList()
    }
    Keys.onSpacePressed: picker.openList()

    // The list is made when first opened: forms hold many pickers and few are ever opened.
    property Popup list: null
    function openList() {
        if (!list)
            list = listComponent.createObject(picker)
        list.open()
    }
    Component {
        id: listComponent
        Popup {
        id: listPopup
        y: picker.height + 2
        width: picker.width
        height: Math.min(contentItem.implicitHeight + 8, 260)
        padding: 4
        background: Rectangle { color: Theme.raised; radius: 8; border.color: Qt.rgba(1, 1, 1, 0.12) }
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: picker.options
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { }
            delegate: Rectangle {
                required property int index
                required property string modelData
                objectName: "pickerOption_" + index
                width: ListView.view.width
                height: 26
                radius: 5
                color: optionArea.containsMouse ? Qt.rgba(picker.accent.r, picker.accent.g, picker.accent.b, 0.5) : "transparent"
                Text {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    elide: Text.ElideRight
                    text: parent.modelData.length > 0 ? parent.modelData : " "
                    color: Theme.text
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                    font.weight: parent.index === picker.currentIndex ? Font.DemiBold : Font.Normal
                }
                MouseArea {
                    id: optionArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        listPopup.close()
                        picker.activated(parent.index)
                    }
                }
            }
        }
    }
    }
}
