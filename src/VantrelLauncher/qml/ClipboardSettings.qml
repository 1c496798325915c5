import QtQuick
import QtQuick.Controls
import Vantrel

// The Clipboard tab: recording, how long history stays, the ignored applications and the
// deletion of unpinned history.
Flickable {
    id: tab
    required property ClipboardSettingsModel model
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
                label: "Save clipboard history"
                SettingsSwitch {
                    objectName: "historySwitch"
                    checked: tab.model.settings.clipboardEnabled
                    accent: tab.accent
                    onToggled: (on) => tab.model.settings.clipboardEnabled = on
                }
            }
            FormRow {
                label: "Keep history for"
                separator: false
                SegmentedPicker {
                    objectName: "retentionPicker"
                    options: tab.model.retentionLabels
                    currentIndex: tab.model.retentionIndex
                    accent: tab.accent
                    onActivated: (index) => tab.model.retentionIndex = index
                }
            }
            FormCaption {
                text: "History is stored only on this computer. Passwords copied from password managers are never saved."
            }
        }

        FormSection {
            header: "Ignored apps"
            Repeater {
                model: tab.model.ignoredApps
                delegate: FormRow {
                    required property int index
                    required property string title
                    required property string detail
                    required property bool hasDetail
                    label: hasDetail ? title + "  (" + detail + ")" : title
                    SettingsButton {
                        objectName: "unignoreButton"
                        symbol: "minus.circle"
                        borderless: true
                        onClicked: tab.model.stopIgnoring(index)
                    }
                }
            }
            FormRow {
                label: ""
                separator: false
                SettingsButton {
                    id: ignoreButton
                    objectName: "ignoreButton"
                    text: "Ignore a Running App"
                    onClicked: {
                        tab.model.refreshRunningApps()
                        runningMenu.open()
                    }
                    Popup {
                        id: runningMenu
                        y: ignoreButton.height + 4
                        x: ignoreButton.width - width
                        width: 300
                        padding: 4
                        background: Rectangle { color: Theme.raised; radius: 8; border.color: Qt.rgba(1, 1, 1, 0.12) }
                        // The list takes the keys while open: arrows move, Return ignores the app, Escape closes.
                        focus: true
                        onAboutToShow: appList.currentIndex = 0
                        contentItem: Item {
                            implicitHeight: tab.model.runningApps.count === 0 ? emptyText.implicitHeight
                                                                              : Math.min(appList.contentHeight, 336)
                            Text {
                                id: emptyText
                                visible: tab.model.runningApps.count === 0
                                padding: 8
                                text: "No other application has a window open."
                                color: Theme.secondary
                                font.pixelSize: 12
                            }
                            ListView {
                                id: appList
                                objectName: "runningAppList"
                                anchors.fill: parent
                                clip: true
                                focus: true
                                model: tab.model.runningApps
                                boundsBehavior: Flickable.StopAtBounds
                                highlightMoveDuration: 0
                                function choose(index) {
                                    runningMenu.close()
                                    if (index >= 0 && index < count)
                                        tab.model.ignore(index)
                                }
                                Keys.onShortcutOverride: (event) => {
                                    event.accepted = [Qt.Key_Escape, Qt.Key_Return, Qt.Key_Enter, Qt.Key_Up, Qt.Key_Down].includes(event.key)
                                }
                                Keys.onReturnPressed: choose(currentIndex)
                                Keys.onEnterPressed: choose(currentIndex)
                                Keys.onEscapePressed: runningMenu.close()
                                delegate: Rectangle {
                                    required property int index
                                    required property string title
                                    width: 292
                                    height: 28
                                    radius: 5
                                    color: itemArea.containsMouse || ListView.isCurrentItem
                                           ? Qt.rgba(tab.accent.r, tab.accent.g, tab.accent.b, 0.5) : "transparent"
                                    Text {
                                        x: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - 16
                                        elide: Text.ElideRight
                                        text: parent.title
                                        color: Theme.text
                                        font.pixelSize: 13
                                    }
                                    MouseArea {
                                        id: itemArea
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        onContainsMouseChanged: if (containsMouse) appList.currentIndex = parent.index
                                        onClicked: appList.choose(parent.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        FormSection {
            FormRow {
                label: ""
                separator: false
                SettingsButton {
                    objectName: "deleteUnpinnedButton"
                    text: "Delete Unpinned History…"
                    destructive: true
                    onClicked: tab.model.deleteUnpinnedHistory()
                }
            }
        }
    }
}
