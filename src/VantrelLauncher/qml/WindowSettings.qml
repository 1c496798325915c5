import QtQuick
import QtQuick.Controls
import Vantrel

// The Windows tab: the window hot keys on or off, the gap between snapped windows, and the keys
// of the layouts.
Flickable {
    id: tab
    required property WindowSettingsModel model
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
                label: tab.model.toggleLabel
                SettingsSwitch {
                    objectName: "windowShortcutsSwitch"
                    checked: tab.model.settings.windowShortcutsEnabled
                    accent: tab.accent
                    onToggled: (on) => tab.model.settings.windowShortcutsEnabled = on
                }
            }
            FormRow {
                label: "Gap between windows"
                separator: false
                Slider {
                    id: gapSlider
                    objectName: "gapSlider"
                    width: 220
                    from: 0
                    to: 24
                    stepSize: 2
                    snapMode: Slider.SnapAlways
                    value: tab.model.sliderValue
                    // Only a move of the user writes: a stored value the slider cannot show stays.
                    onMoved: tab.model.moveSlider(value)
                    background: Rectangle {
                        x: gapSlider.leftPadding
                        y: gapSlider.topPadding + gapSlider.availableHeight / 2 - height / 2
                        width: gapSlider.availableWidth
                        height: 4
                        radius: 2
                        color: Qt.rgba(1, 1, 1, 0.15)
                        Rectangle {
                            width: gapSlider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: tab.accent
                        }
                    }
                    handle: Rectangle {
                        x: gapSlider.leftPadding + gapSlider.visualPosition * (gapSlider.availableWidth - width)
                        y: gapSlider.topPadding + gapSlider.availableHeight / 2 - height / 2
                        width: 16
                        height: 16
                        radius: 8
                        color: "white"
                    }
                }
                Text {
                    objectName: "gapLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    text: tab.model.gapLabel
                    color: Theme.secondary
                    font.pixelSize: 12
                    font.family: Theme.fontFamily
                }
            }
        }

        FormSection {
            header: "Shortcuts"
            Repeater {
                model: tab.model.shortcuts
                delegate: FormRow {
                    id: shortcutRow
                    required property int index
                    required property string title
                    required property string detail
                    required property bool marked
                    label: title
                    separator: index < tab.model.shortcuts.count - 1
                    Text {
                        objectName: "takenLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: shortcutRow.marked
                        text: "Taken by another program"
                        color: "#ff9f0a"
                        font.pixelSize: 11
                        font.family: Theme.fontFamily
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: shortcutRow.detail
                        color: Theme.secondary
                        font.pixelSize: 12
                        font.family: Theme.fontFamily
                    }
                }
            }
            FormCaption {
                text: "Every layout, including quarters and Move to Next Display, is also a command in the launcher."
            }
            FormCaption {
                objectName: "takenCaption"
                visible: tab.model.someTaken
                topPadding: 0
                color: "#ff9f0a"
                text: "Another program, often the window manager, holds the keys marked above. Free them in its settings, or use the launcher's commands."
            }
        }
    }
}
