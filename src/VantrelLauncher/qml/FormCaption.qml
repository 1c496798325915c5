import QtQuick
import Vantrel

// Small explanatory text under a form's rows.
Text {
    width: parent ? parent.width : 0
    topPadding: 6
    bottomPadding: 8
    wrapMode: Text.Wrap
    color: Theme.secondary
    font.pixelSize: 11
    font.family: Theme.fontFamily
}
