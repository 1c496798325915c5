#pragma once

#include "LauncherCore/Preferences/Preferences.h"

#include <QQmlPropertyMap>
#include <QString>
#include <QVariant>

// Every plain setting the program declares, under its key, as it is stored: QML reads
// `tab.model.settings.dictationSounds`, follows it when the preferences change from anywhere, and
// assigning to it stores the new value (brought into the setting's range, which QML then shows).
// A setting needs nothing here: its declaration is enough. A setting that a tab translates (an
// index into a list, a switch that is sometimes refused) keeps a property of its own.
class PreferenceBindings : public QQmlPropertyMap {
    Q_OBJECT

public:
    explicit PreferenceBindings(Preferences& preferences, QObject* parent = nullptr);

protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;

private:
    // The stored value of a declared setting, for QML.
    QVariant stored(const QString& key) const;

    Preferences& m_preferences;
};
