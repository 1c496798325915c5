import QtQuick
import Vantrel

Text {
    color: Theme.secondary
    font.capitalization: Font.AllLowercase
    font.pixelSize: 13
    font.family: Theme.fontFamily
}
