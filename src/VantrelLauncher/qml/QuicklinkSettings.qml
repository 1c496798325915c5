import QtQuick
import QtQuick.Controls
import Vantrel

// The Quicklinks tab: the quicklinks on the left, the selected one's fields on the right, saved
// as they are typed.
Item {
    id: tab
    required property QuicklinkSettingsModel model
    property color accent: Theme.accent

    SplitView {
        anchors.fill: parent
        anchors.topMargin: 8
        orientation: Qt.Horizontal
        handle: Rectangle { implicitWidth: 1; color: Theme.hairline }

        RecordListPane {
            SplitView.minimumWidth: 190
            SplitView.maximumWidth: 220
            SplitView.preferredWidth: 200
            editor: tab.model
            accent: tab.accent
        }

        Item {
            SplitView.fillWidth: true

            Text {
                objectName: "emptyDetail"
                visible: !tab.model.hasSelection
                anchors.centerIn: parent
                text: "Select a quicklink or add one with +."
                color: Theme.secondary
                font.pixelSize: 13
                font.family: Theme.fontFamily
            }

            Column {
                id: fields
                visible: tab.model.hasSelection
                x: 20
                y: 4
                width: parent.width - 40
                spacing: 8
                // The fields leave room for the longest label, whatever width the pane is dragged to.
                readonly property real fieldWidth: Math.min(240, width - 28 - 12 - Math.ceil(longestLabel.advanceWidth) - 2)

                TextMetrics {
                    id: longestLabel
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                    text: "URL or folder"
                }

                FormSection {
                    FormRow {
                        label: "Name"
                        SettingsTextField {
                            objectName: "nameField"
                            implicitWidth: fields.fieldWidth
                            value: tab.model.name
                            onEdited: (text) => tab.model.name = text
                        }
                    }
                    FormRow {
                        label: "Alias"
                        SettingsTextField {
                            objectName: "aliasField"
                            implicitWidth: fields.fieldWidth
                            value: tab.model.alias
                            onEdited: (text) => tab.model.alias = text
                        }
                    }
                    FormRow {
                        label: "URL or folder"
                        separator: false
                        SettingsTextField {
                            objectName: "templateField"
                            implicitWidth: fields.fieldWidth
                            value: tab.model.templateText
                            onEdited: (text) => tab.model.templateText = text
                        }
                    }
                }
                FormCaption {
                    text: "Use {query} where your search text goes, e.g. https://github.com/search?q={query}. Type the alias, a space, then your query."
                }
                Text {
                    visible: tab.model.saveProblem.length > 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: tab.model.saveProblem
                    color: "#ff6961"
                    font.pixelSize: 11
                }
            }
        }
    }
}
