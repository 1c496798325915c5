import QtQuick
import Vantrel

Rectangle {
    property real cornerRadius: 12
    property color fill: Theme.raised

    radius: cornerRadius
    color: fill
    antialiasing: true
}
