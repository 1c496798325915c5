import QtQuick
import QtQuick.Controls
import Vantrel

// A sheet over the settings window: modal, the window dimmed behind it, closed by its own
// buttons or by Escape (which calls `dismissed`). Return runs the sheet's default action while
// `defaultEnabled`, wherever the focus is, except in a multi-line field, which keeps its line
// breaks.
Popup {
    id: sheet
    property real sheetWidth: 460
    property bool defaultEnabled: false
    default property alias content: body.data
    signal dismissed()
    signal defaultAction()

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    x: Math.round((parent.width - width) / 2)
    y: Math.max(20, Math.round((parent.height - height) / 2))
    width: sheetWidth
    padding: 20
    background: Rectangle {
        color: Theme.raised
        radius: 12
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    contentItem: Column {
        id: body
        spacing: 10
        // Holds the focus while no field has it, so that Return reaches the sheet; a one-line
        // field passes Return on after its own handling.
        focus: true
        Keys.onReturnPressed: (event) => sheet.runDefault(event)
        Keys.onEnterPressed: (event) => sheet.runDefault(event)
    }
    function runDefault(event) {
        event.accepted = true
        if (sheet.defaultEnabled)
            sheet.defaultAction()
    }
    onClosed: sheet.dismissed()
}
