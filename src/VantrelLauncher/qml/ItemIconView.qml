import QtQuick
import Vantrel

// A result's icon in the frame its row gives it: an application or file icon, a symbol on a
// tile, an emoji, a picture or a colour swatch. Only the drawing of the icon's kind is built.
Item {
    id: view
    property string kind       // "app", "file", "symbol", "emoji", "image" or "color"
    property string name       // symbol name, emoji or colour text
    property string tint       // symbol colour name
    property url url           // file and image
    property string appIcon    // application icon name or path
    property bool selected: false
    property color accent: Theme.accent

    Loader {
        anchors.fill: parent
        sourceComponent: view.kind === "app" || view.kind === "file" ? workspaceIcon
                       : view.kind === "symbol" ? symbolTile
                       : view.kind === "emoji" ? emoji
                       : view.kind === "image" ? picture
                       : view.kind === "color" ? swatch : null
    }

    Component {
        id: workspaceIcon
        Image {
            source: view.kind === "app" ? ViewSupport.appIconSource(view.appIcon) : ViewSupport.fileIconSource(view.url)
            sourceSize: Qt.size(128, 128)
            smooth: true
            mipmap: true
        }
    }

    Component {
        id: symbolTile
        Item {
            SoftShadow {
                anchors.fill: parent
                visible: view.selected
                radius: 8
                cornerRadius: 9
                color: view.accent
                strength: 0.5
                layers: 4
            }
            Rectangle {
                anchors.fill: parent
                radius: 9
                color: view.selected ? view.accent : Theme.raised
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: view.name
                size: 13
                color: view.selected ? "white" : ViewSupport.tint(view.tint, view.accent)
                opacity: view.selected ? 1 : 0.95
            }
        }
    }

    Component {
        id: emoji
        Text {
            text: view.name
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Component {
        id: picture
        Item {
            // Read each time it is drawn: the history's pictures can be deleted at any time.
            Image {
                id: image
                anchors.fill: parent
                visible: status === Image.Ready
                source: view.url
                fillMode: Image.PreserveAspectCrop
                sourceSize: Qt.size(120, 120)
                cache: false
                clip: true
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: image.status !== Image.Ready
                name: "photo"
                size: 15
                color: ViewSupport.secondaryLabel
            }
        }
    }

    Component {
        id: swatch
        Item {
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: width / 2
                color: ViewSupport.hexColor(view.name, "#8e8e93")
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.2)
            }
        }
    }
}
