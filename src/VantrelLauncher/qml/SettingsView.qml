import QtQuick
import Vantrel

// The settings window: the sidebar of tabs on the left; on the right the selected tab's header
// above its form.
Rectangle {
    id: root
    required property SettingsModel settings

    implicitWidth: 780
    implicitHeight: 580
    color: Theme.background

    Row {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: sidebar
            width: 200
            height: parent.height
            color: Theme.background

            Column {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 2

                Item { width: 1; height: 50 }
                Row {
                    x: 10
                    spacing: 8
                    BrandMark { size: 18; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "vantrel"
                        color: Theme.text
                        font.pixelSize: 16
                        font.family: Theme.fontFamily
                        font.letterSpacing: -0.5
                    }
                }
                Item { width: 1; height: 18 }

                Repeater {
                    model: root.settings.sidebar
                    delegate: Rectangle {
                        id: tabRow
                        required property string key
                        required property string title
                        required property string detail
                        readonly property bool selected: key === root.settings.tab

                        objectName: "sidebarRow_" + key
                        width: sidebar.width - 24
                        height: 34
                        radius: height / 2
                        color: selected ? Theme.raised : "transparent"

                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 10
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18
                                name: tabRow.detail
                                size: 12.5
                                color: tabRow.selected ? root.settings.accent : Theme.tertiary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: tabRow.title
                                color: tabRow.selected ? Theme.text : Theme.secondary
                                font.pixelSize: 13
                                font.family: Theme.fontFamily
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.settings.select(tabRow.key)
                        }
                    }
                }
            }

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.hairline
            }
        }

        Column {
            width: root.width - sidebar.width
            height: parent.height
            spacing: 0

            Item {
                id: header
                visible: root.settings.hasHeader
                width: parent.width
                height: visible ? title.implicitHeight + 52 : 0
                TwoToneTitle {
                    id: title
                    objectName: "settingsHeader"
                    x: 28
                    y: 44
                    first: root.settings.headline
                    second: root.settings.subtitle
                    size: 26
                }
            }

            Loader {
                id: content
                objectName: "settingsContent"
                width: parent.width
                height: parent.height - header.height
                focus: true
                sourceComponent: {
                    switch (root.settings.page) {
                    case SettingsModel.AI: return aiTab
                    case SettingsModel.Dictation: return dictationTab
                    case SettingsModel.Clipboard: return clipboardTab
                    case SettingsModel.Snippets: return snippetsTab
                    case SettingsModel.Quicklinks: return quicklinksTab
                    case SettingsModel.Windows: return windowsTab
                    case SettingsModel.Scripts: return scriptsTab
                    default: return generalTab
                    }
                }
            }
        }
    }

    Component { id: generalTab; GeneralSettings { model: root.settings.general; accent: root.settings.accent } }
    Component { id: aiTab; AISettings { model: root.settings.ai; accent: root.settings.accent } }
    Component { id: dictationTab; DictationSettings { model: root.settings.dictation; accent: root.settings.accent } }
    Component { id: clipboardTab; ClipboardSettings { model: root.settings.clipboard; accent: root.settings.accent } }
    Component { id: snippetsTab; SnippetSettings { model: root.settings.snippets; accent: root.settings.accent } }
    Component { id: quicklinksTab; QuicklinkSettings { model: root.settings.quicklinks; accent: root.settings.accent } }
    Component { id: windowsTab; WindowSettings { model: root.settings.windows; accent: root.settings.accent } }
    Component { id: scriptsTab; ScriptSettings { model: root.settings.scripts; accent: root.settings.accent } }
}
