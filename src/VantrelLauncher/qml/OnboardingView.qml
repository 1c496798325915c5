import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vantrel

// The first-run window: five pages under the animated header, with Back, the page dots and the
// primary button in the footer. Return presses the primary button and Escape goes back, except
// while the shortcut recorder records, which then has the keys.
Item {
    id: view
    required property OnboardingModel model

    readonly property int page: model.pageIndex
    readonly property bool wideHeader: model.wideHeader

    width: 580
    height: 660
    focus: true

    // The background; dragging it moves the window.
    Rectangle {
        anchors.fill: parent
        color: Theme.background
        MouseArea {
            objectName: "background"
            anchors.fill: parent
            onPressed: view.Window.window.startSystemMove()
        }
    }

    LaserView {
        id: header
        objectName: "header"
        width: parent.width
        height: view.wideHeader ? 330 : 200
        opacity: view.wideHeader ? 1 : 0.55
        model: view.model.header
        Behavior on height { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 36
        anchors.rightMargin: 36

        Item {
            id: pageArea
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: footer.top
            anchors.bottomMargin: 12

            // The pages in their order. Each slides in from the right while fading in, and out
            // to the left while fading out, whichever way the user goes.
            Repeater {
                model: [welcomePage, permissionsPage, dictationPage, aiPage, donePage]
                Loader {
                    id: slot
                    required property int index
                    required property Component modelData
                    readonly property bool current: view.page === index
                    width: pageArea.width
                    height: pageArea.height
                    sourceComponent: modelData
                    active: current || leave.running
                    visible: active
                    opacity: 0
                    x: 24
                    Component.onCompleted: if (current) { opacity = 1; x = 0 }
                    onCurrentChanged: {
                        if (current) {
                            leave.stop()
                            enter.restart()
                        } else {
                            enter.stop()
                            leave.restart()
                        }
                    }
                    ParallelAnimation {
                        id: enter
                        NumberAnimation { target: slot; property: "x"; from: 24; to: 0; duration: 380; easing.type: Easing.OutCubic }
                        NumberAnimation { target: slot; property: "opacity"; from: 0; to: 1; duration: 380; easing.type: Easing.OutCubic }
                    }
                    ParallelAnimation {
                        id: leave
                        NumberAnimation { target: slot; property: "x"; from: 0; to: -24; duration: 380; easing.type: Easing.OutCubic }
                        NumberAnimation { target: slot; property: "opacity"; from: 1; to: 0; duration: 380; easing.type: Easing.OutCubic }
                    }
                }
            }
        }

        Item {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 28
            height: 38

            SecondaryPillStyle {
                objectName: "backButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                visible: view.model.hasBack
                focusPolicy: Qt.NoFocus
                text: "Back"
                onClicked: view.model.back()
            }
            Row {
                objectName: "pageDots"
                anchors.centerIn: parent
                spacing: 6
                Repeater {
                    model: view.model.pageCount
                    Rectangle {
                        required property int index
                        objectName: "pageDot_" + index
                        readonly property bool current: index === view.page
                        width: current ? 18 : 6
                        height: 6
                        radius: 3
                        color: current ? Theme.accent : Qt.rgba(1, 1, 1, 0.15)
                        Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
                        Behavior on color { ColorAnimation { duration: 300 } }
                    }
                }
            }
            PrimaryPillStyle {
                objectName: "primaryButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 150
                pillHeight: 38
                focusPolicy: Qt.NoFocus
                text: view.model.primaryLabel
                onClicked: view.model.primary()
            }
        }
    }

    // Window-wide keys, whichever control has the focus. While the recorder records they are
    // off, so that Escape cancels the recording and Return is offered to it as a key.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !view.model.launcherRecorder.recording
        onActivated: view.model.primary()
    }
    Shortcut {
        sequence: "Escape"
        enabled: !view.model.launcherRecorder.recording
        onActivated: view.model.back()
    }

    component ShortcutRow: Row {
        id: shortcutRow
        required property ShortcutRecorderModel recorder
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Text {
            y: 5
            text: "Shortcut"
            color: Theme.tertiary
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }
        ShortcutRecorder {
            objectName: "shortcutRecorder"
            model: shortcutRow.recorder
        }
    }

    component Keycaps: Row {
        property var caps: []
        objectName: "keycaps"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Repeater {
            model: parent.caps
            OnboardingKeycap {
                required property string modelData
                label: modelData
            }
        }
    }

    // The top of the three step pages: eyebrow, title, text; the page's rows follow. A row whose
    // detail takes a second line (a missing service says what to do) takes its room from the
    // space under the header, never from the footer's.
    component StepPage: Item {
        id: step
        property string eyebrow
        property string first
        property string second
        property string text
        default property alias rows: rowColumn.data
        width: parent ? parent.width : 0

        Column {
            id: stepBody
            width: step.width
            y: Math.max(24, Math.min(96, step.height - implicitHeight))
            spacing: 0

            EyebrowLabel {
                text: step.eyebrow
                color: Theme.tertiary
            }
            Item { width: 1; height: 8 }
            TwoToneTitle {
                objectName: "pageTitle"
                first: step.first
                second: step.second
                size: 30
            }
            Item { width: 1; height: 12 }
            Text {
                objectName: "pageText"
                width: step.width
                wrapMode: Text.Wrap
                text: step.text
                color: Theme.secondary
                font.pixelSize: 14
                font.family: Theme.fontFamily
            }
            Item { width: 1; height: 24 }
            Column {
                id: rowColumn
                width: step.width
                spacing: 8
            }
        }
    }

    Component {
        id: welcomePage
        Column {
            objectName: "welcomePage"
            spacing: 18
            Item { width: 1; height: 150 - parent.spacing }
            Keycaps { caps: view.model.keycaps }
            TwoToneTitle {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "pageTitle"
                first: "the all\u2011in\u2011one shortcut"
                second: "for your whole computer"
                size: 32
                alignment: Text.AlignHCenter
            }
            Text {
                objectName: "pageText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(400, pageArea.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 14 * 1.2 + 3
                text: view.model.welcomeText
                color: Theme.secondary
                font.pixelSize: 14
                font.family: Theme.fontFamily
            }
            ShortcutRow { recorder: view.model.launcherRecorder }
        }
    }

    Component {
        id: permissionsPage
        StepPage {
            objectName: "permissionsPage"
            eyebrow: view.model.stepLabel
            first: "let vantrel help"
            second: "with your apps"
            text: "Vantrel checks what this desktop lets it do. Nothing leaves your computer."
            Repeater {
                model: view.model.permissionRows
                OnboardingRow {
                    required property int rowId
                    required property string rowTitle
                    required property string rowSymbol
                    required property string rowDetail
                    required property bool rowDone
                    required property bool rowProminent
                    objectName: "permissionRow_" + rowId
                    width: pageArea.width
                    done: rowDone
                    icon: rowSymbol
                    title: rowTitle
                    detail: rowDetail
                    prominent: rowProminent
                    onActivated: view.model.allow(rowId)
                }
            }
        }
    }

    Component {
        id: dictationPage
        StepPage {
            objectName: "dictationPage"
            eyebrow: view.model.stepLabel
            first: view.model.dictationTitle
            second: "it types for you"
            text: "Speech turns into text in any app, on this computer. Release to type."
            OnboardingRow {
                objectName: "microphoneRow"
                width: pageArea.width
                done: view.model.microphoneGranted
                icon: "mic.fill"
                title: "Microphone"
                detail: view.model.microphoneDetail
                onActivated: view.model.allowMicrophone()
            }
            Item { width: 1; height: 6 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Prefer another key?"
                    color: Theme.tertiary
                    font.pixelSize: 12
                    font.family: Theme.fontFamily
                }
                SettingsPicker {
                    objectName: "triggerPicker"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 140
                    options: view.model.triggerLabels
                    currentIndex: view.model.triggerIndex
                    onActivated: index => view.model.triggerIndex = index
                }
            }
        }
    }

    Component {
        id: aiPage
        StepPage {
            objectName: "aiPage"
            eyebrow: view.model.stepLabel
            first: "bring your own ai"
            second: "no credits, ever"
            text: "Optional. Paste a key from any provider and pay them directly. No credits."
            CardBackground {
                objectName: "keySetupCard"
                visible: !view.model.aiConnected
                width: pageArea.width
                height: visible ? keySetup.implicitHeight + 36 : 0
                cornerRadius: 22
                fill: Theme.raised
                KeySetupView {
                    id: keySetup
                    x: 18
                    y: 18
                    width: parent.width - 36
                    model: view.model.keySetup
                }
            }
            OnboardingRow {
                objectName: "connectedRow"
                visible: view.model.aiConnected
                width: pageArea.width
                done: true
                icon: "sparkles"
                title: view.model.connectedTitle
                detail: view.model.connectedDetail
            }
        }
    }

    Component {
        id: donePage
        Column {
            objectName: "donePage"
            spacing: 18
            Item { width: 1; height: 150 - parent.spacing }
            Keycaps { caps: view.model.keycaps }
            TwoToneTitle {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "pageTitle"
                first: "you're all set"
                second: "your whole computer, one shortcut"
                size: 32
                alignment: Text.AlignHCenter
            }
            Text {
                objectName: "pageText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(400, pageArea.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.model.doneText
                color: Theme.secondary
                font.pixelSize: 14
                font.family: Theme.fontFamily
            }
            // A shortcut that does not work can be replaced here, before the user relies on it.
            ShortcutRow {
                objectName: "doneShortcutRow"
                recorder: view.model.launcherRecorder
                visible: view.model.shortcutProblem.length > 0
            }
        }
    }
}
