#pragma once

#include "VantrelLauncher/Settings/LabelledRowList.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Preferences;

// The Windows tab: the window hot keys on or off, the gap between snapped windows, and the list
// of layouts with a hot key. A stored gap the slider cannot show (odd, out of range, not a
// number) is shown as it is and kept until the user moves the slider.
class WindowSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(bool shortcutsEnabled READ shortcutsEnabled WRITE setShortcutsEnabled NOTIFY shortcutsEnabledChanged)
    Q_PROPERTY(QString toggleLabel READ toggleLabel CONSTANT)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY gapChanged)
    Q_PROPERTY(QString gapLabel READ gapLabel NOTIFY gapChanged)
    Q_PROPERTY(LabelledRowList* shortcuts READ shortcuts CONSTANT)

public:
    static constexpr double minimumGap = 0;
    static constexpr double maximumGap = 24;
    static constexpr double gapStep = 2;

    explicit WindowSettingsModel(Preferences& preferences, QObject* parent = nullptr);

    bool shortcutsEnabled() const;
    void setShortcutsEnabled(bool enabled);
    QString toggleLabel() const;
    // Where the slider's knob sits: the stored gap within the slider's range.
    double sliderValue() const;
    // The stored gap, truncated to a whole number, with " px".
    QString gapLabel() const;
    // The user moved the slider: the value goes to the nearest step and is stored.
    Q_INVOKABLE void moveSlider(double value);
    LabelledRowList* shortcuts() { return &m_shortcuts; }

signals:
    void shortcutsEnabledChanged();
    void gapChanged();

private:
    Preferences& m_preferences;
    LabelledRowList m_shortcuts;
};
