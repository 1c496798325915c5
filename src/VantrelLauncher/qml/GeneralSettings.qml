import QtQuick
import QtQuick.Controls
import Vantrel

// The General tab: shortcuts, the accessibility state, the look, the login item and the version.
Flickable {
    id: tab
    required property GeneralSettingsModel model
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
            header: "Shortcuts"
            FormRow { label: "Open Vantrel"; ShortcutRecorder { objectName: "launcherRecorder"; model: tab.model.launcherRecorder; accent: tab.accent } }
            FormRow { label: "AI on selected text"; ShortcutRecorder { model: tab.model.aiRecorder; accent: tab.accent } }
            FormRow { label: "Clipboard history"; ShortcutRecorder { model: tab.model.clipboardRecorder; accent: tab.accent } }
            FormRow { label: "Floating note"; separator: false; ShortcutRecorder { model: tab.model.noteRecorder; accent: tab.accent } }
        }

        FormSection {
            header: "Permissions"
            FormRow {
                label: "Accessibility"
                DoneBadge { visible: tab.model.accessibilityGranted; label: "Allowed" }
                SettingsButton {
                    objectName: "setUpButton"
                    visible: !tab.model.accessibilityGranted
                    text: "Set Up…"
                    onClicked: tab.model.setUp()
                }
            }
            FormCaption {
                text: "Needed to paste into other apps, expand snippets, read selected text, and move windows."
            }
            FormCaption {
                objectName: "setUpExplanation"
                visible: text.length > 0
                topPadding: 0
                color: Theme.text
                text: tab.model.setUpExplanation
            }
        }

        FormSection {
            header: "Appearance"
            FormRow {
                label: "Accent"
                SegmentedPicker {
                    objectName: "accentPicker"
                    options: tab.model.accentNames
                    currentIndex: tab.model.accentIndex
                    accent: tab.accent
                    onActivated: (index) => tab.model.accentIndex = index
                }
            }
            FormRow {
                label: "Show tray icon"
                SettingsSwitch {
                    objectName: "trayIconSwitch"
                    checked: tab.model.settings.showMenuBarIcon
                    accent: tab.accent
                    onToggled: (on) => tab.model.settings.showMenuBarIcon = on
                }
            }
            FormRow {
                label: "Open at login"
                separator: false
                SettingsSwitch {
                    objectName: "openAtLoginSwitch"
                    checked: tab.model.openAtLogin
                    accent: tab.accent
                    onToggled: (on) => tab.model.openAtLogin = on
                }
            }
        }

        FormSection {
            FormRow {
                label: "Version"
                Text {
                    text: tab.model.version
                    color: Theme.secondary
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                }
            }
            FormRow {
                label: ""
                separator: false
                Text {
                    text: tab.model.websiteLabel
                    color: tab.accent
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Qt.openUrlExternally(tab.model.website)
                    }
                }
            }
        }
    }
}
