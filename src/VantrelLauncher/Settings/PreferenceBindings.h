#pragma once

#include "LauncherCore/Preferences/Preferences.h"

#include <QHash>
#include <QQmlPropertyMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <type_traits>

// The settings a tab shows as they are stored, each under the name its QML uses: QML reads
// `tab.model.settings.sounds`, follows it when the preferences change from anywhere, and
// assigning to it stores the new value. A tab binds a setting with one line; a setting that a
// tab translates (an index into a list, a switch that is sometimes refused) keeps a property of
// its own.
class PreferenceBindings : public QQmlPropertyMap {
    Q_OBJECT

public:
    explicit PreferenceBindings(Preferences& preferences, QObject* parent = nullptr);

    template <class T, class Argument>
    void bind(const QString& name, T (Preferences::*read)() const, void (Preferences::*write)(Argument),
              void (Preferences::*changed)())
    {
        using Value = std::remove_cvref_t<Argument>;
        Preferences& preferences = m_preferences;
        const auto current = [&preferences, read] { return QVariant::fromValue((preferences.*read)()); };
        m_writers.insert(name, [&preferences, write](const QVariant& value) {
            if (value.canConvert<Value>())
                (preferences.*write)(value.value<Value>());
        });
        m_readers.insert(name, current);
        insert(name, current());
        connect(&preferences, changed, this, [this, name, current] { insert(name, current()); });
    }

protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;

private:
    Preferences& m_preferences;
    QHash<QString, std::function<QVariant()>> m_readers;
    QHash<QString, std::function<void(const QVariant&)>> m_writers;
};
