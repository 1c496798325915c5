import QtQuick
import Vantrel

// One configured provider: its name, the default badge or "Make Default", removal, and the model
// it is used with (a list to pick from once the provider's own list came, else a field).
Column {
    id: row
    required property ProviderRowModel model
    property color accent: Theme.accent

    width: parent ? parent.width : 0
    spacing: 8
    topPadding: 8
    bottomPadding: 8

    Item {
        width: row.width
        height: 26
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                color: row.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.model.name
                color: Theme.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Rectangle {
                objectName: "defaultBadge"
                visible: row.model.isDefault
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 12
                height: badgeText.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.18)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "Default"
                    color: row.accent
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SettingsButton {
                objectName: "makeDefaultButton"
                visible: !row.model.isDefault
                text: "Make Default"
                onClicked: row.model.makeDefault()
            }
            SettingsButton {
                objectName: "removeProviderButton"
                symbol: "trash"
                borderless: true
                destructive: true
                onClicked: row.model.remove()
                ToolTipArea { text: row.model.removeHelp }
            }
        }
    }

    Item {
        width: row.width
        height: 28
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Model"
            color: Theme.secondary
            font.pixelSize: 13
            font.family: Theme.fontFamily
        }
        // One of the two controls exists at a time.
        Loader {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: row.model.usesPicker ? pickerControl : fieldControl
        }
    }
    Component {
        id: fieldControl
        SettingsTextField {
            objectName: "modelField"
            implicitWidth: 260
            placeholderText: "Model"
            value: row.model.model
            onEdited: (text) => row.model.model = text
        }
    }
    Component {
        id: pickerControl
        SettingsPicker {
            objectName: "modelPicker"
            options: row.model.modelOptions
            currentIndex: row.model.modelIndex
            accent: row.accent
            onActivated: (index) => row.model.chooseModel(index)
        }
    }

    Text {
        objectName: "loadError"
        visible: row.model.loadError.length > 0
        width: row.width
        wrapMode: Text.Wrap
        text: row.model.loadError
        color: "orange"
        font.pixelSize: 11
        font.family: Theme.fontFamily
    }
}
