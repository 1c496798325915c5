#include "VantrelLauncher/Settings/PreferenceBindings.h"

#include <type_traits>
#include <variant>

PreferenceBindings::PreferenceBindings(Preferences& preferences, QObject* parent)
    : QQmlPropertyMap(this, parent)
    , m_preferences(preferences)
{
    const QHash<QString, DeclaredSettings::Any>& declared = DeclaredSettings::all();
    for (auto it = declared.cbegin(); it != declared.cend(); ++it)
        insert(it.key(), stored(it.key()));
    connect(&preferences, &Preferences::settingChanged, this, [this](const QString& key) {
        if (DeclaredSettings::all().contains(key))
            insert(key, stored(key));
    });
}

QVariant PreferenceBindings::stored(const QString& key) const
{
    const auto declared = DeclaredSettings::all().constFind(key);
    if (declared == DeclaredSettings::all().cend())
        return {};
    return std::visit([this](const auto& setting) { return QVariant::fromValue(m_preferences.value(setting)); }, *declared);
}

QVariant PreferenceBindings::updateValue(const QString& key, const QVariant& input)
{
    const auto declared = DeclaredSettings::all().constFind(key);
    if (declared == DeclaredSettings::all().cend())
        return value(key); // only declared settings are offered; QML cannot add one
    std::visit(
        [&](const auto& setting) {
            using Value = std::remove_cvref_t<decltype(m_preferences.value(setting))>;
            // A value that does not become the setting's type (a word for a number) leaves it as it is.
            QVariant converted = input;
            if (converted.convert(QMetaType::fromType<Value>()))
                m_preferences.setValue(setting, converted.value<Value>());
        },
        *declared);
    // What was stored, which the setting may have brought into its range.
    return stored(key);
}
