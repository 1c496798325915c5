import QtQuick
import Vantrel
import QtQuick.Controls.Basic

// The launcher panel: a dark translucent card with the search bar, the mode's content, and a
// footer naming the selected item and the keys that act on it; over it the actions popover and
// the toast. It reads the launcher model and acts only through its operations.
Item {
    id: root
    required property LauncherModel model

    readonly property alias view: view
    readonly property alias searchField: field
    // Set while the panel has stayed hidden a while: the chat view is let go until it shows again.
    property bool resting: false
    // How many chat views have been built; a chat view built since the panel last rested left
    // memory worth handing back.
    property int chatViewsBuilt: 0

    width: 700
    height: 460

    LauncherViewModel {
        id: view
        model: root.model
    }

    // ---- the card ----
    VisualEffect {
        anchors.fill: parent
        cornerRadius: 26
        translucency: 0.97
        border.width: 0
    }

    Item {
        id: card
        anchors.fill: parent

        // Search bar.
        Item {
            id: searchBar
            width: parent.width
            height: 60

            Row {
                id: leading
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                SymbolIcon {
                    visible: view.isRootMode
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 17
                    color: Theme.tertiary
                }
                MouseArea {
                    id: backButton
                    objectName: "backButton"
                    visible: !view.isRootMode
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: "Back (Esc)"
                    onClicked: root.model.goBack()
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: Theme.raised
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "chevron.backward"
                        size: 11
                        color: Theme.secondary
                    }
                }
                Rectangle {
                    objectName: "modeChip"
                    visible: !view.isRootMode && root.model.modeTitle.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: chipText.implicitWidth + 22
                    height: 26
                    radius: 13
                    color: Theme.raised
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: root.model ? root.model.modeTitle.toLowerCase() : ""
                        color: Theme.text
                        font.pixelSize: 13
                        font.family: Theme.fontFamily
                    }
                }
            }

            SearchTextField {
                id: field
                x: leading.x + leading.width + 10
                width: spinner.x - x - (spinner.visible ? 10 : 0)
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                text: root.model ? root.model.query : ""
                placeholder: root.model ? root.model.placeholder : ""
                fontSize: 20
                focusToken: root.model ? root.model.fieldToken : 0
                selectionColor: view.accent
                onKey: (key, modifiers) => view.handleKeyPress(key, modifiers)
                onEdited: text => root.model.query = text
            }

            BusyIndicator {
                id: spinner
                objectName: "streamingSpinner"
                visible: view.isStreaming
                running: view.isStreaming
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? 18 : 0
                height: 18
            }
        }

        Rectangle {
            id: searchHairline
            y: searchBar.height
            width: parent.width
            height: 1
            color: Theme.hairline
        }

        // Content area.
        Item {
            id: content
            objectName: "content"
            y: searchHairline.y + 1
            width: parent.width
            height: footer.y - y

            readonly property int kind: view.content

            Loader {
                id: monitorHeader
                active: content.kind === LauncherViewModel.Monitor
                width: parent.width
                sourceComponent: MonitorHeader {
                    readonly property SystemMonitorModel monitor: root.model.monitor
                    hasSample: monitor.hasSample
                    cpuUsedFraction: monitor.cpuUsedFraction
                    cpuHistory: monitor.cpuHistory
                    memoryUsedBytes: monitor.memoryUsedBytes
                    memoryTotalBytes: monitor.memoryTotalBytes
                    memoryPressure: monitor.memoryPressure
                    diskFree: monitor.diskFree
                    diskTotal: monitor.diskTotal
                    accent: view.accent
                }
            }

            ResultsList {
                id: results
                objectName: "resultsList"
                visible: content.kind === LauncherViewModel.List || content.kind === LauncherViewModel.ListWithDetail || content.kind === LauncherViewModel.Monitor
                y: monitorHeader.active && monitorHeader.item ? monitorHeader.item.implicitHeight : 0
                width: content.kind === LauncherViewModel.ListWithDetail ? 300 : parent.width
                height: parent.height - y
                launcher: root.model
                accent: view.accent
            }

            Rectangle {
                visible: content.kind === LauncherViewModel.ListWithDetail
                x: 300
                width: 1
                height: parent.height
                color: Qt.rgba(1, 1, 1, 0.1)
                opacity: 0.6
            }
            DetailView {
                objectName: "detailView"
                visible: content.kind === LauncherViewModel.ListWithDetail
                x: 301
                width: parent.width - x
                height: parent.height
                detail: content.kind === LauncherViewModel.ListWithDetail ? root.model.selectedDetail : ({})
                subtitle: content.kind === LauncherViewModel.ListWithDetail ? view.selectedSubtitle : ""
            }

            EmptyState {
                objectName: "emptyState"
                visible: content.kind === LauncherViewModel.Empty
                anchors.centerIn: parent
                icon: view.emptyIcon
                message: view.emptyMessage
                searching: view.emptySearching
            }

            ScriptOutputView {
                objectName: "scriptOutputView"
                visible: content.kind === LauncherViewModel.ScriptOutput
                anchors.fill: parent
                output: root.model ? root.model.scriptOutput : ""
            }

            ScriptRunView {
                objectName: "scriptRunView"
                visible: content.kind === LauncherViewModel.ScriptRun
                anchors.fill: parent
                prompt: view.scriptPrompt
                hasOutput: root.model ? root.model.hasScriptOutput : false
                output: root.model ? root.model.scriptOutput : ""
            }

            Loader {
                id: chatLoader
                active: content.kind === LauncherViewModel.Chat && !root.resting
                anchors.fill: parent
                onLoaded: root.chatViewsBuilt++
                sourceComponent: AIChatView {
                    objectName: "chatView"
                    chat: view.chat
                    preferences: view.preferences
                    accent: view.accent
                    onOpenSettings: root.model.openSettings()
                    onAttachScreen: root.model.attachScreenToChat()
                    onShowHistory: view.showChatHistory()
                }
            }
        }

        // Footer, its background following the card's lower corners.
        Item {
            id: footer
            y: parent.height - height
            width: parent.width
            height: 42
            clip: true

            Rectangle {
                y: -26
                width: parent.width
                height: parent.height + 26
                radius: 26
                color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.55)
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.hairline
            }
            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                BrandMark {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                }
                Text {
                    objectName: "footerLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.footerLabel
                    color: Theme.tertiary
                    font.pixelSize: 12
                    font.family: Theme.fontFamily
                }
            }
            Row {
                objectName: "footerHints"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14
                Repeater {
                    model: view.footerHints
                    Row {
                        required property var modelData
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            color: Theme.secondary
                            font.pixelSize: 12
                            font.family: Theme.fontFamily
                        }
                        Keycap {
                            anchors.verticalCenter: parent.verticalCenter
                            label: modelData.key
                            size: 11
                        }
                    }
                }
            }
        }
    }

    // The card's edge.
    Rectangle {
        anchors.fill: parent
        radius: 26
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.07)
    }

    // ---- over the card ----
    ActionsPopover {
        objectName: "actionsPopover"
        visible: view.popoverVisible
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        title: view.popoverTitle
        actions: view.popoverActions
        highlighted: view.actionIndex
        accent: view.accent
        onChosen: index => view.runPopoverAction(index)
    }

    Toast {
        objectName: "toast"
        y: 66
        anchors.horizontalCenter: parent.horizontalCenter
        shown: root.model ? root.model.hasToast : false
        text: root.model ? root.model.toast : ""
        failure: root.model ? root.model.toastIsFailure : false
        accent: view.accent
    }
}
