#pragma once

#include "VantrelLauncher/Settings/PreferenceBindings.h"
#include "VantrelLauncher/Settings/ShortcutRecorderModel.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The General tab: the four global shortcuts, the accessibility state, the accent, the tray
// icon, the login item and the version.
class GeneralSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(ShortcutRecorderModel* launcherRecorder READ launcherRecorder CONSTANT)
    Q_PROPERTY(ShortcutRecorderModel* aiRecorder READ aiRecorder CONSTANT)
    Q_PROPERTY(ShortcutRecorderModel* clipboardRecorder READ clipboardRecorder CONSTANT)
    Q_PROPERTY(ShortcutRecorderModel* noteRecorder READ noteRecorder CONSTANT)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityChanged)
    Q_PROPERTY(QString setUpExplanation READ setUpExplanation NOTIFY accessibilityChanged)
    Q_PROPERTY(QStringList accentNames READ accentNames CONSTANT)
    Q_PROPERTY(int accentIndex READ accentIndex WRITE setAccentIndex NOTIFY accentChanged)
    // The plain settings by key, as stored (PreferenceBindings): the tray icon's switch.
    Q_PROPERTY(QQmlPropertyMap* settings READ settings CONSTANT)
    Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY openAtLoginChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString websiteLabel READ websiteLabel CONSTANT)
    Q_PROPERTY(QUrl website READ website CONSTANT)

public:
    struct Hooks {
        ShortcutRecorderModel::Hooks recorder;
        std::function<bool()> accessibilityTrusted;
        // What is missing for accessibility, in words; asked when the user presses "Set Up…".
        std::function<QString()> accessibilityProblem;
        // Tells the program that a permission is missing (the onboarding window answers it).
        std::function<void()> postNeedsPermissions;
    };

    GeneralSettingsModel(Preferences& preferences, Hooks hooks, QObject* parent = nullptr);

    ShortcutRecorderModel* launcherRecorder() const { return m_recorders[0]; }
    ShortcutRecorderModel* aiRecorder() const { return m_recorders[1]; }
    ShortcutRecorderModel* clipboardRecorder() const { return m_recorders[2]; }
    ShortcutRecorderModel* noteRecorder() const { return m_recorders[3]; }
    // Ends any recording (the tab went away).
    void stopRecording();

    bool accessibilityGranted() const { return m_accessibilityGranted; }
    QString setUpExplanation() const { return m_setUpExplanation; }
    Q_INVOKABLE void setUp();
    // The tick of the shown tab: reads the states that change outside the program.
    void refresh();

    QStringList accentNames() const;
    int accentIndex() const;
    void setAccentIndex(int index);
    QQmlPropertyMap* settings() { return &m_settings; }
    // Read back from the autostart entry, never from a stored value.
    bool openAtLogin() const;
    void setOpenAtLogin(bool open);

    // The version the build declares (the project's version in CMake).
    QString version() const;
    QString websiteLabel() const { return website().host(); }
    QUrl website() const { return QUrl(QStringLiteral("https://vantrel.app")); }

signals:
    void accessibilityChanged();
    void accentChanged();
    void openAtLoginChanged();

private:
    Preferences& m_preferences;
    Hooks m_hooks;
    PreferenceBindings m_settings;
    ShortcutRecorderModel* m_recorders[4];
    bool m_accessibilityGranted = false;
    bool m_openAtLogin = false;
    QString m_setUpExplanation;
};
