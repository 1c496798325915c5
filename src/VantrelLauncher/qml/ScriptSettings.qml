import QtQuick
import QtQuick.Controls
import Vantrel

// The Scripts tab: the folder script commands come from, the commands found there and the
// header format.
Flickable {
    id: tab
    required property ScriptSettingsModel model
    property color accent: Theme.accent

    contentHeight: form.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    Column {
        id: form
        x: 28
        y: 12
        width: tab.width - 56
        spacing: 18

        FormSection {
            header: "Scripts folder"
            FormRow {
                label: "Folder"
                Text {
                    objectName: "folderLabel"
                    text: tab.model.folder
                    color: Theme.secondary
                    elide: Text.ElideMiddle
                    width: Math.min(implicitWidth, 360)
                    font.pixelSize: 12
                    font.family: Theme.fontFamily
                }
            }
            Text {
                objectName: "folderProblem"
                visible: tab.model.folderProblem.length > 0
                width: parent.width
                leftPadding: 12
                topPadding: 4
                wrapMode: Text.Wrap
                text: tab.model.folderProblem
                color: "#ff6961"
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
            FormRow {
                label: ""
                separator: false
                SettingsButton { objectName: "openFolderButton"; text: "Open Folder"; onClicked: tab.model.openFolder() }
                SettingsButton { text: "Choose…"; onClicked: tab.model.choose() }
                SettingsButton { objectName: "reloadButton"; text: "Reload"; onClicked: tab.model.reload() }
            }
        }

        FormSection {
            header: tab.model.commandsHeader
            FormCaption {
                visible: tab.model.commands.count === 0
                text: "Add a script with a “# @vantrel.title Your Title” comment to the folder and it appears in the launcher."
            }
            Repeater {
                model: tab.model.commands
                delegate: FormRow {
                    id: commandRow
                    required property int index
                    required property string title
                    required property string detail
                    label: title
                    separator: index < tab.model.commands.count - 1
                    Text {
                        text: commandRow.detail
                        color: Theme.secondary
                        font.pixelSize: 12
                        font.family: Theme.fontFamily
                    }
                }
            }
        }

        FormSection {
            header: "Format"
            TextEdit {
                width: parent.width
                topPadding: 8
                bottomPadding: 8
                readOnly: true
                selectByMouse: true
                text: tab.model.example
                color: Theme.text
                selectionColor: tab.accent
                font.family: ViewSupport.monospaceFont
                font.pixelSize: 12
            }
        }
    }
}
