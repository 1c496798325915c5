import QtQuick
import QtQuick.Controls
import Vantrel

// The sheet that edits one AI command; nothing is stored before Save.
SettingsSheet {
    id: sheet
    required property CommandEditorModel model
    property color accent: Theme.accent

    objectName: "commandEditor"
    sheetWidth: 460
    onDismissed: sheet.model.cancel()
    defaultEnabled: sheet.model.canSave
    onDefaultAction: sheet.model.save()

    FormRow {
        width: sheet.availableWidth
        label: "Name"
        SettingsTextField {
            objectName: "commandNameField"
            implicitWidth: 300
            value: sheet.model.title
            onEdited: (text) => sheet.model.title = text
        }
    }
    FormRow {
        width: sheet.availableWidth
        label: "Symbol"
        SettingsTextField {
            objectName: "commandSymbolField"
            implicitWidth: 300
            value: sheet.model.icon
            onEdited: (text) => sheet.model.icon = text
        }
    }
    Column {
        width: sheet.availableWidth
        spacing: 4
        Text {
            text: "Prompt"
            color: Theme.secondary
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }
        SettingsTextArea {
            objectName: "commandPromptEditor"
            width: parent.width
            minimumHeight: 110
            value: sheet.model.prompt
            onEdited: (text) => sheet.model.prompt = text
        }
    }
    FormRow {
        width: sheet.availableWidth
        label: "Replace the selected text with the answer"
        separator: false
        SettingsSwitch {
            objectName: "replacesSwitch"
            checked: sheet.model.replacesSelection
            accent: sheet.accent
            onToggled: (on) => sheet.model.replacesSelection = on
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
        SettingsButton {
            objectName: "deleteButton"
            visible: sheet.model.showsDelete
            anchors.verticalCenter: parent.verticalCenter
            text: "Delete"
            destructive: true
            onClicked: sheet.model.remove()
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
