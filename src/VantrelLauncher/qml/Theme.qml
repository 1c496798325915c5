pragma Singleton
import QtQuick

// The palette every window draws from; all windows are dark.
QtObject {
    readonly property color accent: Qt.rgba(0.435, 0.525, 1.0, 1)
    readonly property color background: Qt.rgba(0.067, 0.071, 0.082, 1)
    readonly property color raised: Qt.rgba(0.11, 0.11, 0.118, 1)
    readonly property color launcher: Qt.rgba(0.086, 0.09, 0.098, 1)
    readonly property color text: Qt.rgba(0.945, 0.945, 0.957, 1)
    readonly property color secondary: Qt.rgba(0.639, 0.647, 0.686, 1)
    readonly property color tertiary: Qt.rgba(0.506, 0.506, 0.522, 1)
    readonly property color hairline: Qt.rgba(1.0, 1.0, 1.0, 0.06)

    // Point sizes of the system font map one to one onto pixel sizes.
    readonly property string fontFamily: Qt.application.font.family
}
