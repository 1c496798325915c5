import QtQuick
import Vantrel

// The developer render of the pill: three states stacked on a grey ground.
Rectangle {
    id: root
    required property DictationOverlayModel first
    required property DictationOverlayModel second
    required property DictationOverlayModel third

    color: Qt.rgba(0.35, 0.35, 0.35, 1)
    implicitWidth: column.implicitWidth + 40
    implicitHeight: column.implicitHeight + 40

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 6

        DictationPill { model: root.first }
        DictationPill { model: root.second }
        DictationPill { model: root.third }
    }
}
