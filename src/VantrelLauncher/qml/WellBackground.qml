import QtQuick
import Vantrel

Rectangle {
    property real cornerRadius: 10

    radius: cornerRadius
    color: Theme.background
    antialiasing: true
}
