import QtQuick
import Vantrel

// A named symbol: a glyph of the icon font tinted by `color`, or, for a name only the icon theme
// knows, that theme icon drawn in `color`.
Item {
    id: icon
    property string name
    property real size: 13
    property color color: Theme.secondary

    readonly property string glyph: ViewSupport.symbolGlyph(name)
    readonly property int pixels: Math.round(size * 1.3)

    implicitWidth: pixels
    implicitHeight: pixels

    Text {
        anchors.centerIn: parent
        visible: icon.glyph.length > 0
        text: icon.glyph
        color: icon.color
        font.family: ViewSupport.symbolFont
        font.pixelSize: icon.pixels
    }
    Image {
        anchors.centerIn: parent
        visible: icon.glyph.length === 0
        width: icon.pixels
        height: icon.pixels
        source: icon.glyph.length === 0 ? ViewSupport.symbolSource(icon.name, icon.color) : ""
        sourceSize: Qt.size(icon.pixels * 2, icon.pixels * 2)
        smooth: true
    }
}
