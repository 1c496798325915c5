import QtQuick
import Vantrel
import QtQuick.Controls.Basic

// The chat inside the launcher panel: the agent and model in use, the pictures and context
// waiting to be sent, the conversation as it streams in, and the last failure. Questions are
// typed into the panel's search field.
Item {
    id: chatView
    property AIChatModel chat
    property Preferences preferences
    property color accent: Theme.accent
    signal openSettings()
    signal attachScreen()
    signal showHistory()

    ChatViewModel {
        id: chatState
        chat: chatView.chat
        preferences: chatView.preferences
    }

    // ---- header ----
    Rectangle {
        id: header
        width: parent.width
        height: 36
        color: Qt.rgba(1, 1, 1, 0.02)
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.hairline
        }

        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            MouseArea {
                id: agentButton
                objectName: "agentMenuButton"
                width: agentLabel.width
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                cursorShape: Qt.PointingHandCursor
                onClicked: agentMenu.popup(agentButton, 0, height + 4)
                Row {
                    id: agentLabel
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: chatState.agentIcon
                        size: 11
                        color: ViewSupport.primaryLabel
                    }
                    Text {
                        objectName: "agentName"
                        anchors.verticalCenter: parent.verticalCenter
                        text: chatState.agentName
                        color: ViewSupport.primaryLabel
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "·"
                color: Theme.tertiary
                font.pixelSize: 12
            }
            MouseArea {
                id: modelButton
                width: modelText.implicitWidth
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                cursorShape: Qt.PointingHandCursor
                onClicked: modelMenu.popup(modelButton, 0, height + 4)
                Text {
                    id: modelText
                    objectName: "modelLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: chatState.modelLabel
                    color: ViewSupport.primaryLabel
                    font.pixelSize: 12
                    font.family: ViewSupport.monospaceFont
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Repeater {
                model: [
                    { symbol: "macwindow.badge.plus", help: "Attach the window you were in (" + ViewSupport.panelKeys(Qt.ControlModifier | Qt.ShiftModifier | Qt.Key_S) + ")", act: "attach" },
                    { symbol: "clock.arrow.circlepath", help: "Chat history (" + ViewSupport.panelKeys(Qt.ControlModifier | Qt.Key_Y) + ")", act: "history" },
                    { symbol: "square.and.pencil", help: "New chat (" + ViewSupport.panelKeys(Qt.ControlModifier | Qt.Key_N) + ")", act: "new" }
                ]
                MouseArea {
                    required property var modelData
                    width: 18
                    height: 18
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: modelData.help
                    onClicked: {
                        if (modelData.act === "attach")
                            chatView.attachScreen()
                        else if (modelData.act === "history")
                            chatView.showHistory()
                        else
                            chatState.newChat()
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: modelData.symbol
                        size: 12
                        color: Theme.secondary
                    }
                }
            }
        }
    }

    Menu {
        id: agentMenu
        MenuSeparator {}
        MenuItem {
            text: "Edit Agents…"
            onTriggered: chatView.openSettings()
        }
    }
    // The menus' rows are made when the lists change and put before their fixed rows.
    Instantiator {
        model: chatState.agents
        delegate: MenuItem {
            required property var modelData
            text: modelData.name
            checkable: true
            checked: modelData.selected
            onTriggered: chatState.selectAgent(modelData.id)
        }
        onObjectAdded: (index, object) => agentMenu.insertItem(index, object)
        onObjectRemoved: (index, object) => agentMenu.removeItem(object)
    }

    Menu {
        id: modelMenu
        MenuSeparator {}
        MenuItem {
            text: "Manage Keys and Models…"
            onTriggered: chatView.openSettings()
        }
    }
    Instantiator {
        model: chatState.providers
        delegate: MenuItem {
            required property var modelData
            text: modelData.title
            checkable: true
            checked: modelData.selected
            onTriggered: chatState.selectProvider(modelData.id)
        }
        onObjectAdded: (index, object) => modelMenu.insertItem(index, object)
        onObjectRemoved: (index, object) => modelMenu.removeItem(object)
    }

    // ---- pictures and context waiting to be sent ----
    Rectangle {
        id: attachmentBar
        y: header.height
        width: parent.width
        height: chatState.showsAttachmentBar ? 48 : 0
        visible: chatState.showsAttachmentBar
        color: Qt.rgba(1, 1, 1, 0.02)

        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: chatState.attachments
                Item {
                    required property var modelData
                    width: 44
                    height: 32
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        anchors.fill: parent
                        source: modelData.source
                        fillMode: Image.PreserveAspectCrop
                        sourceSize: Qt.size(88, 64)
                        clip: true
                    }
                    MouseArea {
                        x: parent.width - 12 + 5
                        y: -5
                        width: 14
                        height: 14
                        onClicked: chatState.removeAttachment(modelData.index)
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: Qt.rgba(0, 0, 0, 0.6)
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "xmark"
                            size: 8
                            color: "white"
                        }
                    }
                }
            }
            Rectangle {
                visible: chatState.contextChip.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: chipRow.width + 16
                height: chipRow.height + 10
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.06)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 5
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "doc.on.clipboard"
                        size: 10
                        color: Theme.secondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chatState.contextChip
                        color: Theme.secondary
                        font.pixelSize: 12
                        font.family: Theme.fontFamily
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Attached · type your question above"
                color: Theme.tertiary
                font.pixelSize: 11
                font.family: Theme.fontFamily
            }
        }
    }

    // ---- empty chat ----
    Column {
        visible: chatState.isEmpty
        anchors.centerIn: messages
        width: messages.width - 64
        spacing: 12
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "sparkles"
            size: 30
            color: chatView.accent
        }
        Text {
            objectName: "chatEmptyHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: chatState.needsKey ? chatState.needsKeyMessage : chatState.emptyHint
            color: ViewSupport.secondaryLabel
            font.pixelSize: 13
            font.family: Theme.fontFamily
        }
        PrimaryPillStyle {
            visible: chatState.needsKey
            anchors.horizontalCenter: parent.horizontalCenter
            pillHeight: 30
            text: "Open AI Settings"
            onClicked: chatView.openSettings()
        }
    }

    // ---- the conversation ----
    ListView {
        id: messages
        objectName: "chatMessages"
        y: attachmentBar.y + attachmentBar.height
        width: parent.width
        height: parent.height - y
        visible: !chatState.isEmpty
        clip: true
        model: chatState.turns
        spacing: 14
        leftMargin: 16
        rightMargin: 16
        topMargin: 16
        bottomMargin: 16
        boundsBehavior: Flickable.StopAtBounds

        // Follows a growing answer and every new turn.
        onContentHeightChanged: Qt.callLater(positionViewAtEnd)
        onCountChanged: Qt.callLater(positionViewAtEnd)

        delegate: Item {
            id: turn
            required property bool isUser
            required property string text
            required property string shownText
            required property var images
            required property bool isWaiting

            width: messages.width - 32
            height: isUser ? userRow.height : answer.height

            Row {
                id: userRow
                visible: turn.isUser
                anchors.right: parent.right
                spacing: 8
                Repeater {
                    model: turn.isUser ? turn.images : []
                    Image {
                        required property string modelData
                        anchors.bottom: parent.bottom
                        width: 72
                        height: 50
                        source: modelData
                        fillMode: Image.PreserveAspectCrop
                        sourceSize: Qt.size(144, 100)
                        clip: true
                    }
                }
                Rectangle {
                    visible: turn.isUser && turn.shownText.length > 0
                    width: bubbleText.width
                    height: bubbleText.height
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.08)
                    TextEdit {
                        id: bubbleText
                        objectName: "question"
                        width: Math.min(implicitWidth, turn.width - 80)
                        leftPadding: 13
                        rightPadding: 13
                        topPadding: 9
                        bottomPadding: 9
                        text: turn.isUser ? turn.shownText : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        wrapMode: TextEdit.Wrap
                        color: Theme.text
                        selectionColor: chatView.accent
                        font.pixelSize: 14
                        font.family: Theme.fontFamily
                    }
                }
            }

            Item {
                id: answer
                visible: !turn.isUser
                width: parent.width
                height: turn.isUser ? 0 : (turn.isWaiting ? waiting.height : markdown.height)
                Row {
                    id: waiting
                    visible: turn.isWaiting
                    spacing: 6
                    BusyIndicator {
                        width: 16
                        height: 16
                        running: turn.isWaiting && !turn.isUser
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Thinking…"
                        color: ViewSupport.secondaryLabel
                        font.pixelSize: 12
                        font.family: Theme.fontFamily
                    }
                }
                MarkdownText {
                    id: markdown
                    objectName: "answer"
                    visible: !turn.isWaiting
                    width: parent.width
                    text: turn.isUser ? "" : turn.text
                    linkColor: chatView.accent
                }
            }
        }

        footer: Item {
            width: messages.width - 32
            height: errorCard.visible ? errorCard.height + 14 + 1 : 1
            Rectangle {
                id: errorCard
                objectName: "errorCard"
                visible: chatState.error.length > 0
                y: 14
                width: parent.width
                height: errorColumn.height + 24
                radius: 10
                color: Qt.rgba(1, 0.62, 0.04, 0.1)
                SymbolIcon {
                    x: 12
                    y: 12
                    name: "exclamationmark.triangle.fill"
                    size: 13
                    color: "#ff9f0a"
                }
                Column {
                    id: errorColumn
                    x: 12 + 18 + 10
                    y: 12
                    width: parent.width - x - 12
                    spacing: 8
                    TextEdit {
                        width: parent.width
                        text: chatState.error
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        wrapMode: TextEdit.Wrap
                        color: Theme.text
                        font.pixelSize: 13
                        font.family: Theme.fontFamily
                    }
                    Row {
                        spacing: 8
                        SecondaryPillStyle {
                            text: "Retry"
                            onClicked: chatState.regenerate()
                        }
                        SecondaryPillStyle {
                            text: "AI Settings"
                            onClicked: chatView.openSettings()
                        }
                    }
                }
            }
        }
    }
}
