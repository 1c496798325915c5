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
    Keys.onReturnPressed: picker.openList()
    Keys.onEnterPressed: picker.openList()
    Keys.onUpPressed: picker.openList()
    Keys.onDownPressed: picker.openList()

    // The list is made when first opened: forms hold many pickers and few are ever opened.
    property Popup list: null
    function openList() {
        if (!list)
            list = listComponent.createObject(picker)
        list.returnFocus = picker.activeFocus
        list.open()
    }
    Component {
        id: listComponent
        Popup {
        id: listPopup
        // Opened from the keyboard, the list gives the focus back to the button when it closes.
        property bool returnFocus: false
        onClosed: if (returnFocus) picker.forceActiveFocus()
        y: picker.height + 2
        width: picker.width
        height: Math.min(contentItem.implicitHeight + 8, 260)
        padding: 4
        // The list takes the keys while open: arrows move, Return chooses, Escape closes, and
        // none of them reaches the window's own keys (the onboarding's Back and Continue).
        focus: true
        onAboutToShow: options.currentIndex = Math.max(0, picker.currentIndex)
        background: Rectangle { color: Theme.raised; radius: 8; border.color: Qt.rgba(1, 1, 1, 0.12) }
        contentItem: ListView {
            id: options
            objectName: "pickerList"
            clip: true
            focus: true
            implicitHeight: contentHeight
            model: picker.options
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationWraps: false
            highlightMoveDuration: 0
            ScrollBar.vertical: ScrollBar { }
            function choose(index) {
                listPopup.close()
                if (index >= 0 && index < picker.options.length)
                    picker.activated(index)
            }
            Keys.onShortcutOverride: (event) => {
                event.accepted = [Qt.Key_Escape, Qt.Key_Return, Qt.Key_Enter, Qt.Key_Up, Qt.Key_Down, Qt.Key_Space].includes(event.key)
            }
            Keys.onReturnPressed: choose(currentIndex)
            Keys.onEnterPressed: choose(currentIndex)
            Keys.onSpacePressed: choose(currentIndex)
            Keys.onEscapePressed: listPopup.close()
            delegate: Rectangle {
                required property int index
                required property string modelData
                objectName: "pickerOption_" + index
                width: ListView.view.width
                height: 26
                radius: 5
                color: optionArea.containsMouse || ListView.isCurrentItem
                       ? Qt.rgba(picker.accent.r, picker.accent.g, picker.accent.b, 0.5) : "transparent"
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
                    onContainsMouseChanged: if (containsMouse) options.currentIndex = parent.index
                    onClicked: options.choose(parent.index)
                }
            }
        }
    }
    }
}
