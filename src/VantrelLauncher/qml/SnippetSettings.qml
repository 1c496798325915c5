import QtQuick
import QtQuick.Controls
import Vantrel

// The Snippets tab: the snippets on the left, the selected one's fields on the right, saved as
// they are typed.
Item {
    id: tab
    required property SnippetSettingsModel model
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
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Expand"
                color: Theme.secondary
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
            SettingsSwitch {
                objectName: "expandSwitch"
                anchors.verticalCenter: parent.verticalCenter
                scale_: 0.8
                checked: tab.model.settings.snippetExpansionEnabled
                accent: tab.accent
                onToggled: (on) => tab.model.settings.snippetExpansionEnabled = on
            }
        }

        Item {
            SplitView.fillWidth: true

            Text {
                objectName: "emptyDetail"
                visible: !tab.model.hasSelection
                anchors.centerIn: parent
                text: "Select a snippet or add one with +."
                color: Theme.secondary
                font.pixelSize: 13
                font.family: Theme.fontFamily
            }

            Column {
                visible: tab.model.hasSelection
                x: 20
                y: 4
                width: parent.width - 40
                spacing: 12

                FormSection {
                    FormRow {
                        label: "Name"
                        SettingsTextField {
                            objectName: "nameField"
                            implicitWidth: 240
                            value: tab.model.name
                            onEdited: (text) => tab.model.name = text
                        }
                    }
                    FormRow {
                        label: "Keyword"
                        separator: false
                        SettingsTextField {
                            objectName: "keywordField"
                            implicitWidth: 240
                            placeholderText: ";keyword"
                            font.family: ViewSupport.monospaceFont
                            value: tab.model.keyword
                            onEdited: (text) => tab.model.keyword = text
                        }
                    }
                }
                Text {
                    objectName: "keywordProblem"
                    visible: tab.model.keywordProblem.length > 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: tab.model.keywordProblem
                    color: "#ff6961"
                    font.pixelSize: 11
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    width: parent.width
                    height: 200
                    radius: 8
                    color: Theme.raised
                    ScrollView {
                        anchors.fill: parent
                        anchors.margins: 6
                        TextArea {
                            id: textEditor
                            objectName: "textEditor"
                            text: tab.model.text
                            color: Theme.text
                            selectionColor: tab.accent
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            font.family: ViewSupport.monospaceFont
                            font.pixelSize: 13
                            background: null
                            onTextChanged: if (text !== tab.model.text) tab.model.text = text
                        }
                    }
                }
                FormCaption {
                    topPadding: 0
                    text: "Placeholders: {cursor} {clipboard} {date} {time} {datetime} {day} {uuid}. Type the keyword in any app to expand it."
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
