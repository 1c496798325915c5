import QtQuick
import QtQuick.Controls
import Vantrel

// The sheet that adds a server with a chat-completions API, with its key when it needs one and
// the model to use.
SettingsSheet {
    id: sheet
    required property CustomProviderSheetModel model
    property color accent: Theme.accent

    objectName: "customProviderSheet"
    sheetWidth: 420
    onDismissed: sheet.model.cancel()
    defaultEnabled: sheet.model.canAdd
    onDefaultAction: sheet.model.add()

    FormCaption {
        width: sheet.availableWidth
        topPadding: 0
        text: "Any server with an OpenAI-compatible API, such as LM Studio, vLLM, Together, or Fireworks."
    }
    FormRow {
        width: sheet.availableWidth
        label: "Name"
        SettingsTextField {
            objectName: "serverNameField"
            implicitWidth: 250
            value: sheet.model.name
            onEdited: (text) => sheet.model.name = text
        }
    }
    FormRow {
        width: sheet.availableWidth
        label: "Base URL"
        SettingsTextField {
            objectName: "baseURLField"
            implicitWidth: 250
            value: sheet.model.baseURL
            onEdited: (text) => sheet.model.baseURL = text
        }
    }
    FormCaption {
        objectName: "urlProblem"
        visible: text.length > 0
        width: sheet.availableWidth
        topPadding: 0
        color: "orange"
        text: sheet.model.urlProblem
    }
    FormRow {
        width: sheet.availableWidth
        label: "Requires an API key"
        separator: sheet.model.needsKey
        SettingsSwitch {
            objectName: "needsKeySwitch"
            checked: sheet.model.needsKey
            accent: sheet.accent
            onToggled: (on) => sheet.model.needsKey = on
        }
    }
    FormRow {
        visible: sheet.model.needsKey
        width: sheet.availableWidth
        label: "API key"
        SettingsTextField {
            objectName: "apiKeyField"
            implicitWidth: 250
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            placeholderText: "Stored in your keyring"
            onEdited: (text) => sheet.model.setApiKey(text)
        }
    }
    FormCaption {
        objectName: "keyProblem"
        visible: text.length > 0
        width: sheet.availableWidth
        topPadding: 0
        color: "orange"
        text: sheet.model.keyProblem
    }
    FormRow {
        width: sheet.availableWidth
        label: "Model"
        separator: false
        SettingsPicker {
            objectName: "serverModelPicker"
            visible: sheet.model.models.length > 0
            implicitWidth: sheet.model.needsKey ? 190 : 250
            options: sheet.model.models
            currentIndex: sheet.model.modelIndex
            accent: sheet.accent
            onActivated: (index) => sheet.model.chooseModel(index)
        }
        SettingsTextField {
            objectName: "serverModelField"
            visible: sheet.model.models.length === 0
            implicitWidth: sheet.model.needsKey ? 190 : 250
            placeholderText: "Model name"
            value: sheet.model.model
            onEdited: (text) => sheet.model.model = text
        }
        // The key goes to the server only when asked.
        SettingsButton {
            objectName: "checkServerButton"
            visible: sheet.model.needsKey
            text: "Check"
            enabled_: sheet.model.canCheck
            onClicked: sheet.model.checkServer()
        }
    }
    FormCaption {
        objectName: "modelStatus"
        visible: text.length > 0
        width: sheet.availableWidth
        topPadding: 0
        text: sheet.model.modelStatus
    }
    FormCaption {
        objectName: "addProblem"
        visible: text.length > 0
        width: sheet.availableWidth
        topPadding: 0
        color: "#ff6961"
        text: sheet.model.addProblem
    }
    Item {
        width: sheet.availableWidth
        height: 30
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SettingsButton { objectName: "cancelButton"; text: "Cancel"; onClicked: sheet.model.cancel() }
            SettingsButton {
                objectName: "addServerButton"
                text: "Add"
                enabled_: sheet.model.canAdd
                onClicked: sheet.model.add()
            }
        }
    }
}
