import QtQuick
import Vantrel

// A title whose optional second line is dimmer than the first.
Column {
    id: title
    property string first
    property string second
    property real size: 26
    property int alignment: Text.AlignLeft

    spacing: 0

    Text {
        id: firstLine
        anchors.horizontalCenter: title.alignment === Text.AlignHCenter ? parent.horizontalCenter : undefined
        text: title.first
        color: Theme.text
        horizontalAlignment: title.alignment
        font.pixelSize: Math.round(title.size)
        font.family: Theme.fontFamily
        font.letterSpacing: title.size * -0.035
        lineHeight: 1
    }
    Text {
        anchors.horizontalCenter: title.alignment === Text.AlignHCenter ? parent.horizontalCenter : undefined
        visible: title.second.length > 0
        text: title.second
        color: Theme.tertiary
        horizontalAlignment: title.alignment
        font.pixelSize: Math.round(title.size)
        font.family: Theme.fontFamily
        font.letterSpacing: title.size * -0.035
        lineHeight: 1
    }
}
