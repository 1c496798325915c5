import QtQuick
import QtQuick.Controls
import Vantrel

// The paste-an-API-key block: a masked key field with a Paste button, a line saying what the
// model is doing, the services the detection knows, and the ways to a free key or a local model.
Column {
    id: view
    required property KeySetupModel model
    // Every caller passes false; all four rows always show.
    property bool compact: false
    property color accent: Theme.accent

    readonly property color warning: "#ff9f0a"
    readonly property int keyState: model.state

    spacing: 10

    Row {
        width: view.width
        spacing: 8

        WellBackground {
            id: well
            objectName: "keyWell"
            width: view.width - paste.width - 8
            height: 34
            cornerRadius: 10
            border.width: 1
            border.color: view.keyState === KeySetupModel.Connected ? Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.7)
                        : view.keyState === KeySetupModel.Failed ? Qt.rgba(1, 0.624, 0.039, 0.6)
                        : Qt.rgba(1, 1, 1, 0.06)

            Row {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "key"
                    color: Theme.secondary
                }
                TextField {
                    id: field
                    objectName: "keyField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - status.width - 8
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    placeholderText: "Paste your API key here"
                    placeholderTextColor: Theme.tertiary
                    color: Theme.text
                    selectionColor: view.accent
                    selectByMouse: true
                    font.pixelSize: 13
                    font.family: Theme.fontFamily
                    padding: 0
                    background: null
                    text: view.model.key
                    onTextEdited: view.model.key = text
                }
                Item {
                    id: status
                    objectName: "keyStatusIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: view.keyState === KeySetupModel.Idle ? 0 : 18
                    height: 18

                    Canvas {
                        id: spinner
                        objectName: "keySpinner"
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        visible: view.keyState === KeySetupModel.Checking
                        onPaint: {
                            const context = getContext("2d")
                            context.reset()
                            context.lineWidth = 2
                            context.lineCap = "round"
                            context.strokeStyle = Theme.secondary
                            context.beginPath()
                            context.arc(width / 2, height / 2, width / 2 - 1.5, 0, Math.PI * 1.5)
                            context.stroke()
                        }
                        RotationAnimator on rotation {
                            running: spinner.visible
                            from: 0
                            to: 360
                            duration: 900
                            loops: Animation.Infinite
                        }
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        visible: view.keyState === KeySetupModel.Connected || view.keyState === KeySetupModel.Failed
                        name: view.keyState === KeySetupModel.Connected ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                        color: view.keyState === KeySetupModel.Connected ? view.accent : view.warning
                    }
                }
            }
        }

        SecondaryPillStyle {
            id: paste
            objectName: "pasteButton"
            anchors.verticalCenter: well.verticalCenter
            text: "Paste"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Paste the key from your clipboard"
            onClicked: view.model.pasteFromClipboard()
        }
    }

    Text {
        objectName: "keyStatusLine"
        width: view.width
        wrapMode: Text.Wrap
        text: view.model.statusLine
        color: view.keyState === KeySetupModel.Connected ? view.accent
             : view.keyState === KeySetupModel.Failed ? view.warning
             : view.keyState === KeySetupModel.Checking ? Theme.secondary
             : Theme.tertiary
        font.pixelSize: 12
        font.family: Theme.fontFamily
    }

    // The chips wrap where the view is narrower than their row.
    Flow {
        width: view.width
        spacing: 5

        Text {
            height: 19
            verticalAlignment: Text.AlignVCenter
            text: "Works with"
            color: Theme.secondary
            font.pixelSize: 11
            font.family: Theme.fontFamily
        }
        Repeater {
            model: view.model.worksWith
            delegate: Rectangle {
                required property string modelData
                width: chip.implicitWidth + 14
                height: chip.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.05)
                Text {
                    id: chip
                    anchors.centerIn: parent
                    text: parent.modelData
                    color: Theme.secondary
                    font.pixelSize: 11
                    font.family: Theme.fontFamily
                }
            }
        }
    }

    Row {
        spacing: 14

        Text {
            objectName: "freeKeyLink"
            text: "Get a free Gemini key"
            color: view.accent
            font.pixelSize: 12
            font.weight: Font.Medium
            font.family: Theme.fontFamily
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view.model.openFreeKeyPage()
            }
        }
        Text {
            objectName: "ollamaButton"
            text: "Use Ollama on this computer"
            color: view.accent
            font.pixelSize: 12
            font.weight: Font.Medium
            font.family: Theme.fontFamily
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view.model.connectOllama()
            }
        }
    }
}
