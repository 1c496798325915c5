import QtQuick
import QtQuick.Window
import Vantrel

// The header's beam of light. Pure decoration: it takes no mouse, wheel or keyboard focus, so
// whatever lies beneath gets them, and it is transparent wherever there is no light. Where the
// renderer runs no shaders (the software renderer), it stays empty.
Item {
    id: laser
    required property LaserHeaderModel model
    // Where the bottom fade of the header begins, as a fraction of its height.
    property real fadeFrom: 0.5

    enabled: false
    activeFocusOnTab: false

    readonly property bool drawable: GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown

    ShaderEffect {
        id: effect
        objectName: "laserEffect"
        anchors.fill: parent
        visible: laser.drawable && laser.model.ready
        blending: true
        // The drawing's pixel budget: a very large or very dense header draws fewer pixels.
        readonly property real ratio: laser.model.pixelRatioFor(Screen.devicePixelRatio, width, height)
        layer.enabled: ratio < Screen.devicePixelRatio
        layer.textureSize: Qt.size(Math.ceil(width * ratio), Math.ceil(height * ratio))

        property size resolution: Qt.size(width, height)
        property real clock: laser.model.clock
        property real front: laser.model.front
        property real bloom: laser.model.bloom
        property real flash: laser.model.flash
        property real reach: laser.model.reach
        property real pictureScale: laser.model.scaleFor(width, height)
        property real fadeFrom: laser.fadeFrom

        // The picture's settings.
        property real beamX: 0.5
        property real surface: 1
        property color baseColor: "#6f86ff"
        property real intensity: 1.5
        property real beamWidth: 1.5
        property real flare: 1.4
        property real spread: 1.6
        property real spill: 1
        property real fog: 0.22
        property real dust: 1.3
        property real streaks: 1.5
        property real dots: 1
        property real pulse: 1.5
        property real seed: 3

        fragmentShader: "qrc:/Vantrel/shaders/laser.frag.qsb"
    }

    FrameAnimation {
        running: laser.model.animating && effect.visible
        onTriggered: laser.model.advance(frameTime)
    }
}
