#pragma once

#include "VantrelLauncher/Settings/LabelledRowList.h"
#include "VantrelLauncher/Settings/PreferenceBindings.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ClipboardStore;
class Confirm;

// The Clipboard tab: recording on or off, how long history stays, the applications whose copies
// are never recorded, and the deletion of unpinned history.
class ClipboardSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    // The plain settings by key, as stored (PreferenceBindings): the recording switch.
    Q_PROPERTY(QQmlPropertyMap* settings READ settings CONSTANT)
    Q_PROPERTY(QStringList retentionLabels READ retentionLabels CONSTANT)
    Q_PROPERTY(int retentionIndex READ retentionIndex WRITE setRetentionIndex NOTIFY retentionChanged)
    Q_PROPERTY(LabelledRowList* ignoredApps READ ignoredApps CONSTANT)
    Q_PROPERTY(LabelledRowList* runningApps READ runningApps CONSTANT)

public:
    // An application with a window in the taskbar, as the clipboard history names its source.
    struct RunningApp {
        QString id;   // desktop-file id, else the window class
        QString name; // empty when unknown
    };

    struct Services {
        ClipboardStore* store = nullptr;
        Confirm* confirm = nullptr;
        std::function<QList<RunningApp>()> runningApps;
        // The name an application id is shown with; the id itself when none is known.
        std::function<QString(const QString& id)> applicationName;
    };

    ClipboardSettingsModel(Preferences& preferences, Services services, QObject* parent = nullptr);

    QQmlPropertyMap* settings() { return &m_settings; }
    QStringList retentionLabels() const;
    int retentionIndex() const;
    void setRetentionIndex(int index);
    LabelledRowList* ignoredApps() { return &m_ignored; }
    LabelledRowList* runningApps() { return &m_running; }

    // Reads the running applications for the menu (when it opens).
    Q_INVOKABLE void refreshRunningApps();
    // Adds the application of a menu row, once.
    Q_INVOKABLE void ignore(int runningRow);
    // Removes every entry of that row's application id.
    Q_INVOKABLE void stopIgnoring(int ignoredRow);
    // Asks, then deletes every unpinned history row; true when it was deleted.
    Q_INVOKABLE bool deleteUnpinnedHistory();

    // The localized name of the desktop entry with this id, or the id itself.
    static QString desktopEntryName(const QString& id);

signals:
    void retentionChanged();

private:
    void updateIgnored();

    Preferences& m_preferences;
    Services m_services;
    PreferenceBindings m_settings;
    LabelledRowList m_ignored;
    LabelledRowList m_running;
};
