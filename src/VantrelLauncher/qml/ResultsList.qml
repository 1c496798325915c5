import QtQuick
import Vantrel

// The launcher's sections as one scrolling list: a header before every titled section, then its
// rows. A click selects a row, a double click runs it; the selected row is always scrolled into
// view.
ListView {
    id: list
    property LauncherModel launcher
    property color accent: Theme.accent

    model: launcher ? launcher.results : null
    spacing: 2
    leftMargin: 8
    rightMargin: 8
    topMargin: 6
    bottomMargin: 6
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    cacheBuffer: 0
    currentIndex: -1
    highlightFollowsCurrentItem: false

    delegate: Item {
        id: entry
        required property int index
        required property bool isHeader
        required property string sectionTitle
        required property string itemId
        required property string title
        required property string subtitle
        required property string kind
        required property string accessory
        required property var accessoryCaps
        required property bool accessoryUnavailable
        required property string iconKind
        required property string iconName
        required property string iconTint
        required property url iconUrl
        required property string appIcon
        required property bool isSelected

        width: list.width - list.leftMargin - list.rightMargin
        height: isHeader ? (sectionTitle.length > 0 ? headerLoader.height : 0) : 44

        Loader {
            id: headerLoader
            active: entry.isHeader && entry.sectionTitle.length > 0
            width: parent.width
            sourceComponent: Item {
                readonly property string quoted: ViewSupport.quotedSelectionTitle(entry.sectionTitle)
                height: 14 + label.implicitHeight + 5
                Text {
                    id: label
                    x: 12
                    y: 14
                    width: parent.width - 24
                    text: parent.quoted.length > 0 ? parent.quoted : entry.sectionTitle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: parent.quoted.length > 0 ? Theme.secondary : Theme.tertiary
                    font.italic: parent.quoted.length > 0
                    font.capitalization: parent.quoted.length > 0 ? Font.MixedCase : Font.AllLowercase
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                }
            }
        }

        ResultRow {
            visible: !entry.isHeader
            anchors.fill: parent
            title: entry.title
            subtitle: entry.subtitle
            kind: entry.kind
            accessory: entry.accessory
            accessoryCaps: entry.accessoryCaps
            accessoryUnavailable: entry.accessoryUnavailable
            iconKind: entry.isHeader ? "" : entry.iconKind
            iconName: entry.iconName
            iconTint: entry.iconTint
            iconUrl: entry.iconUrl
            appIcon: entry.appIcon
            selected: entry.isSelected
            accent: list.accent
        }

        MouseArea {
            enabled: !entry.isHeader
            anchors.fill: parent
            onPressed: list.launcher.selectedID = entry.itemId
            onDoubleClicked: {
                list.launcher.selectedID = entry.itemId
                list.launcher.runPrimary()
            }
        }
    }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 120
        easing.type: Easing.OutQuad
    }

    // Moves the list by the least amount that shows the row.
    function reveal(row) {
        if (row < 0 || count === 0)
            return
        const from = contentY
        positionViewAtIndex(row, ListView.Contain)
        const to = contentY
        if (Math.abs(to - from) < 0.5)
            return
        contentY = from
        scroll.from = from
        scroll.to = to
        scroll.restart()
    }

    Connections {
        target: list.launcher
        function onSelectedIDChanged() {
            if (list.launcher.selectedID.length > 0)
                list.reveal(list.launcher.selectedRow)
        }
    }
}
