import QtQuick
import Vantrel
import QtQuick.Controls.Basic

// What a mode with nothing to list shows: its icon and a line of text, or a spinner while the
// file search runs.
Column {
    id: emptyState
    property string icon: "magnifyingglass"
    property string message: "No results"
    property bool searching: false

    spacing: 10

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: emptyState.icon
        size: 30
        color: ViewSupport.tertiaryLabel
    }
    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: emptyState.searching
        running: emptyState.searching
        width: 18
        height: 18
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 520)
        text: emptyState.message
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: ViewSupport.secondaryLabel
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }
}
