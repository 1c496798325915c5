import QtQuick
import Vantrel

// The translucent card behind the launcher and the note. A compositor may blur what lies behind
// the window; without one the fill alone still reads well.
Rectangle {
    property real cornerRadius: 0
    property real translucency: 0.92

    radius: Math.max(cornerRadius, 0)
    color: Qt.rgba(Theme.launcher.r, Theme.launcher.g, Theme.launcher.b, translucency)
    border.width: 1
    border.color: Theme.hairline
    antialiasing: true
}
