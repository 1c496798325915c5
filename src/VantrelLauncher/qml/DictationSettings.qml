import QtQuick
import QtQuick.Controls
import Vantrel

// The Dictation tab: dictation on or off, the trigger key, the microphone, the language, the AI
// polish and sounds, and the personal dictionary.
Flickable {
    id: tab
    required property DictationSettingsModel model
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
            FormRow {
                label: "Dictate anywhere"
                SettingsSwitch {
                    objectName: "dictationSwitch"
                    checked: tab.model.settings.dictationEnabled
                    accent: tab.accent
                    onToggled: (on) => tab.model.settings.dictationEnabled = on
                }
            }
            FormRow {
                label: "Hold to talk"
                separator: false
                SettingsPicker {
                    objectName: "triggerPicker"
                    implicitWidth: 200
                    options: tab.model.triggerLabels
                    currentIndex: tab.model.triggerIndex
                    accent: tab.accent
                    onActivated: (index) => tab.model.triggerIndex = index
                }
            }
            FormCaption {
                text: "Hold the key, speak, and release: the text is typed where your cursor is. Double-tap for hands-free, tap again to finish. Esc cancels."
            }
        }

        FormSection {
            header: "Permissions"
            FormRow {
                label: "Microphone"
                separator: false
                DoneBadge {
                    objectName: "microphoneAllowed"
                    visible: tab.model.microphoneAllowed
                    label: "Allowed"
                }
                SettingsButton {
                    objectName: "microphoneSetUpButton"
                    visible: !tab.model.microphoneAllowed
                    text: "Set Up…"
                    onClicked: tab.model.setUpMicrophone()
                }
            }
            FormCaption {
                text: tab.model.microphoneAllowed
                      ? "Audio is transcribed on this computer by the on-device engine. Nothing is recorded or uploaded."
                      : "No microphone was found: connect one, or choose an input in the sound settings. Audio is transcribed on this computer by the on-device engine. Nothing is recorded or uploaded."
            }
        }

        FormSection {
            header: "Language and cleanup"
            FormRow {
                label: "Language"
                SettingsPicker {
                    objectName: "languagePicker"
                    implicitWidth: 240
                    options: tab.model.languageLabels
                    currentIndex: tab.model.languageIndex
                    // A stored locale that is no option stays stored and shows dimmed.
                    placeholder: tab.model.storedLanguage
                    accent: tab.accent
                    onActivated: (index) => tab.model.languageIndex = index
                }
            }
            FormRow {
                label: "Polish with AI (uses your AI provider)"
                separator: false
                SettingsSwitch {
                    objectName: "polishSwitch"
                    checked: tab.model.polish
                    enabled: tab.model.polishAvailable
                    opacity: enabled ? 1 : 0.4
                    accent: tab.accent
                    onToggled: (on) => tab.model.polish = on
                }
            }
            FormCaption {
                objectName: "polishExplanation"
                text: tab.model.polishExplanation
            }
            FormRow {
                label: "Play sounds"
                separator: false
                SettingsSwitch {
                    objectName: "soundsSwitch"
                    checked: tab.model.settings.dictationSounds
                    accent: tab.accent
                    onToggled: (on) => tab.model.settings.dictationSounds = on
                }
            }
        }

        FormSection {
            header: "Personal dictionary"
            Repeater {
                model: tab.model.dictionary
                // title is the heard form, detail the written form.
                delegate: Item {
                    id: entry
                    required property int index
                    required property string title
                    required property string detail
                    objectName: "dictionaryRow_" + index
                    width: parent ? parent.width : 0
                    height: 40
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 8
                        SettingsTextField {
                            objectName: "heardField"
                            anchors.verticalCenter: parent.verticalCenter
                            width: (parent.width - removeButton.width - arrow.width - 24) / 2
                            placeholderText: "Heard as (optional)"
                            value: entry.title
                            onEdited: (text) => tab.model.setHeard(entry.index, text)
                        }
                        SymbolIcon {
                            id: arrow
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.right"
                            size: 12
                            color: Theme.tertiary
                        }
                        SettingsTextField {
                            objectName: "writtenField"
                            anchors.verticalCenter: parent.verticalCenter
                            width: (parent.width - removeButton.width - arrow.width - 24) / 2
                            placeholderText: "Written as"
                            value: entry.detail
                            onEdited: (text) => tab.model.setWritten(entry.index, text)
                        }
                        SettingsButton {
                            id: removeButton
                            objectName: "removeWordButton"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "minus.circle"
                            borderless: true
                            onClicked: tab.model.removeWord(entry.index)
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.hairline
                    }
                }
            }
            FormRow {
                label: ""
                separator: false
                SettingsButton {
                    objectName: "addWordButton"
                    text: "Add Word"
                    onClicked: tab.model.addWord()
                }
            }
            FormCaption {
                text: "Names, brands and jargon. The speech model is told to expect them, and anything in “heard as” is replaced."
            }
            FormCaption {
                objectName: "dictionarySaveProblem"
                visible: tab.model.saveProblem.length > 0
                text: tab.model.saveProblem
                color: "#ff9f0a"
            }
        }
    }
}
