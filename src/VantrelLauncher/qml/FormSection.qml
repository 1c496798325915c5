import QtQuick
import Vantrel

// A group of a settings form: an optional header above a rounded card of rows.
Column {
    id: section
    property string header
    default property alias rows: card.data

    width: parent ? parent.width : 0
    spacing: 6

    Text {
        visible: section.header.length > 0
        x: 4
        text: section.header
        color: Theme.secondary
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }
    Rectangle {
        width: section.width
        height: card.implicitHeight + 8
        radius: 10
        color: Theme.raised
        Column {
            id: card
            x: 14
            y: 4
            width: parent.width - 28
        }
    }
}
