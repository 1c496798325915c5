import QtQuick
import QtQuick.Controls
import Vantrel

// The sheet that edits one agent; nothing but "Make Default" is stored before Save.
SettingsSheet {
    id: sheet
    required property AgentEditorModel model
    property color accent: Theme.accent

    objectName: "agentEditor"
    sheetWidth: 480
    onDismissed: sheet.model.cancel()
    defaultEnabled: sheet.model.canSave
    onDefaultAction: sheet.model.save()

    FormRow {
        width: sheet.availableWidth
        label: "Name"
        SettingsTextField {
            objectName: "agentNameField"
            implicitWidth: 300
            value: sheet.model.name
            onEdited: (text) => sheet.model.name = text
        }
    }
    FormRow {
        width: sheet.availableWidth
        label: "Symbol"
        SettingsTextField {
            objectName: "agentSymbolField"
            implicitWidth: 300
            value: sheet.model.icon
            onEdited: (text) => sheet.model.icon = text
        }
    }
    Column {
        width: sheet.availableWidth
        spacing: 4
        Text {
            text: "Instructions"
            color: Theme.secondary
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }
        SettingsTextArea {
            objectName: "agentInstructionsEditor"
            width: parent.width
            minimumHeight: 130
            value: sheet.model.instructions
            onEdited: (text) => sheet.model.instructions = text
        }
    }
    ModelChoice {
        width: sheet.availableWidth
        model: sheet.model.modelChoice
        accent: sheet.accent
    }
    Item {
        width: sheet.availableWidth
        height: 30
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SettingsButton {
                objectName: "deleteButton"
                visible: sheet.model.showsDelete
                text: "Delete"
                destructive: true
                onClicked: sheet.model.remove()
            }
            SettingsButton {
                objectName: "makeDefaultAgentButton"
                text: "Make Default"
                enabled_: sheet.model.canMakeDefault
                onClicked: sheet.model.makeDefault()
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SettingsButton { objectName: "cancelButton"; text: "Cancel"; onClicked: sheet.model.cancel() }
            SettingsButton {
                objectName: "saveButton"
                text: "Save"
                enabled_: sheet.model.canSave
                onClicked: sheet.model.save()
            }
        }
    }
}
