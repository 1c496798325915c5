import QtQuick
import Vantrel

// The provider a command or agent uses ("Default" follows the default provider) and, for a named
// provider, the model id (empty: the provider's own model, shown as the placeholder).
Column {
    id: choice
    required property ModelChoiceModel model
    property color accent: Theme.accent

    width: parent ? parent.width : 0
    spacing: 8

    FormRow {
        label: "Model"
        separator: false
        SettingsPicker {
            objectName: "providerPicker"
            options: choice.model.providerLabels
            currentIndex: choice.model.providerIndex
            accent: choice.accent
            onActivated: (index) => choice.model.chooseProvider(index)
        }
    }
    FormRow {
        visible: choice.model.showsModelField
        label: "Model ID"
        separator: false
        SettingsTextField {
            objectName: "modelIdField"
            implicitWidth: 260
            placeholderText: choice.model.modelPlaceholder
            value: choice.model.model
            onEdited: (text) => choice.model.model = text
        }
    }
}
