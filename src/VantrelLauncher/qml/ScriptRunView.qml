import QtQuick
import Vantrel

// A script waiting for its argument: how to run it, and the output of its last run.
Item {
    id: view
    property string prompt
    property bool hasOutput: false
    property string output

    Text {
        id: promptText
        objectName: "scriptPrompt"
        x: 18
        y: 18
        width: parent.width - 36
        text: view.prompt
        wrapMode: Text.WordWrap
        color: ViewSupport.secondaryLabel
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }
    ScriptOutputView {
        visible: view.hasOutput
        x: 6
        y: promptText.y + promptText.height
        width: parent.width - 12
        height: parent.height - y - 6
        output: view.output
    }
}
