import QtQuick
import QtQuick.Controls
import Vantrel

// The AI tab: connecting a provider by its key, the configured providers, custom servers, the AI
// commands and the agents; the editors open as sheets over the window.
Flickable {
    id: tab
    required property AISettingsModel model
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
            objectName: "keySetupSection"
            header: "Add an AI provider"
            Item {
                width: parent.width
                height: keySetup.implicitHeight + 24
                KeySetupView {
                    id: keySetup
                    y: 12
                    width: parent.width
                    model: tab.model.keySetup
                    accent: tab.accent
                }
            }
        }

        Column {
            width: parent.width
            spacing: 0
            FormSection {
                header: "Your providers"
                FormCaption {
                    objectName: "noProviders"
                    visible: tab.model.providerCount === 0
                    text: "No providers yet. Paste a key above to connect one."
                }
                Repeater {
                    model: tab.model.providers
                    delegate: Column {
                        id: providerItem
                        required property int index
                        required property ProviderRowModel modelData
                        objectName: "provider_" + modelData.providerID
                        width: parent ? parent.width : 0
                        ProviderRow { model: providerItem.modelData; accent: tab.accent }
                        Rectangle {
                            visible: providerItem.index < tab.model.providerCount - 1
                            width: parent.width
                            height: 1
                            color: Theme.hairline
                        }
                    }
                }
            }
            FormCaption {
                x: 4
                width: parent.width - 8
                text: "Keys are stored in your computer's keyring. Requests go straight from this computer to the provider; you pay them directly."
            }
        }

        FormSection {
            Item {
                width: parent.width
                height: 38
                Text {
                    objectName: "addCustomServerButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add an OpenAI-compatible server (LM Studio, vLLM, Together…)"
                    color: tab.accent
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: tab.model.addCustomServer()
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 0
            FormSection {
                header: "AI commands"
                Repeater {
                    model: tab.model.commands
                    delegate: SymbolListRow {
                        objectName: "command_" + key
                        accent: tab.accent
                        onEdit: tab.model.editCommand(index)
                    }
                }
                FormRow {
                    label: ""
                    separator: false
                    Item {
                        implicitWidth: form.width - 28
                        implicitHeight: 26
                        SettingsButton {
                            objectName: "addCommandButton"
                            text: "Add Command"
                            onClicked: tab.model.addCommand()
                        }
                        SettingsButton {
                            objectName: "restoreBuiltInsButton"
                            anchors.right: parent.right
                            text: "Restore Built-ins"
                            borderless: true
                            onClicked: tab.model.restoreBuiltIns()
                        }
                    }
                }
            }
            FormCaption {
                x: 4
                width: parent.width - 8
                text: tab.model.commandsFooter
            }
        }

        Column {
            width: parent.width
            spacing: 0
            FormSection {
                header: "Agents"
                Repeater {
                    model: tab.model.agents
                    delegate: SymbolListRow {
                        objectName: "agent_" + key
                        accent: tab.accent
                        badge: "Default"
                        onEdit: tab.model.editAgent(index)
                    }
                }
                FormRow {
                    label: ""
                    separator: false
                    SettingsButton {
                        objectName: "addAgentButton"
                        text: "Add Agent"
                        onClicked: tab.model.addAgent()
                    }
                }
            }
            FormCaption {
                x: 4
                width: parent.width - 8
                text: "An agent is a chat with its own instructions and model, like a Copy Editor or Code Reviewer. Pick one from the chat header."
            }
        }
    }

    Loader {
        active: tab.model.customSheet !== null
        sourceComponent: CustomProviderSheet { model: tab.model.customSheet; accent: tab.accent; visible: true }
    }
    Loader {
        active: tab.model.commandEditor !== null
        sourceComponent: CommandEditor { model: tab.model.commandEditor; accent: tab.accent; visible: true }
    }
    Loader {
        active: tab.model.agentEditor !== null
        sourceComponent: AgentEditor { model: tab.model.agentEditor; accent: tab.accent; visible: true }
    }
}
