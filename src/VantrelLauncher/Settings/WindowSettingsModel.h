#pragma once

#include "VantrelLauncher/Settings/LabelledRowList.h"
#include "VantrelLauncher/Settings/PreferenceBindings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class HotKeyCenter;

// The Windows tab: the window hot keys on or off, the gap between snapped windows, and the list
// of layouts with a hot key; a row whose hot key another program holds is marked. A stored gap
// the slider cannot show (odd, out of range, not a number) is shown as it is and kept until the
// user moves the slider.
class WindowSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    // The plain settings by key, as stored (PreferenceBindings): the hot keys' switch.
    Q_PROPERTY(QQmlPropertyMap* settings READ settings CONSTANT)
    Q_PROPERTY(QString toggleLabel READ toggleLabel CONSTANT)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY gapChanged)
    Q_PROPERTY(QString gapLabel READ gapLabel NOTIFY gapChanged)
    Q_PROPERTY(LabelledRowList* shortcuts READ shortcuts CONSTANT)
    Q_PROPERTY(bool someTaken READ someTaken NOTIFY someTakenChanged)

public:
    static constexpr double minimumGap = 0;
    static constexpr double maximumGap = 24;
    static constexpr double gapStep = 2;

    // `hotKeys` tells which keys could not be had; none means HotKeyCenter::shared().
    explicit WindowSettingsModel(Preferences& preferences, HotKeyCenter* hotKeys = nullptr, QObject* parent = nullptr);

    QQmlPropertyMap* settings() { return &m_settings; }
    QString toggleLabel() const;
    // Where the slider's knob sits: the stored gap within the slider's range.
    double sliderValue() const;
    // The stored gap, truncated to a whole number, with " px".
    QString gapLabel() const;
    // The user moved the slider: the value goes to the nearest step and is stored.
    Q_INVOKABLE void moveSlider(double value);
    LabelledRowList* shortcuts() { return &m_shortcuts; }
    // Whether another program holds any of the layouts' keys.
    bool someTaken() const { return m_someTaken; }

signals:
    void gapChanged();
    void someTakenChanged();

private:
    void updateRows();

    Preferences& m_preferences;
    HotKeyCenter& m_hotKeys;
    PreferenceBindings m_settings;
    LabelledRowList m_shortcuts;
    bool m_someTaken = false;
};
