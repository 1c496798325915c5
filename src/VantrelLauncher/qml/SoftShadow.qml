import QtQuick
import Vantrel

// A blurred shadow drawn as layered translucent rounded rectangles, so it shows where shader
// effects draw nothing. Place it under the shape it belongs to, filling the same rectangle.
Item {
    id: shadow
    property real radius: 12          // blur radius
    property real cornerRadius: 12    // of the shape
    property real offsetY: 0
    property color color: "black"
    property real strength: 0.5       // opacity at the shape's edge
    property int layers: 6

    Repeater {
        model: shadow.layers
        Rectangle {
            readonly property real spread: shadow.radius * (index + 1) / shadow.layers
            x: -spread / 2
            y: shadow.offsetY - spread / 2
            width: shadow.width + spread
            height: shadow.height + spread
            radius: shadow.cornerRadius + spread / 2
            color: shadow.color
            opacity: shadow.strength / shadow.layers
        }
    }
}
