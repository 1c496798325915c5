#include "VantrelLauncher/Settings/PreferenceBindings.h"

PreferenceBindings::PreferenceBindings(Preferences& preferences, QObject* parent)
    : QQmlPropertyMap(this, parent)
    , m_preferences(preferences)
{
}

QVariant PreferenceBindings::updateValue(const QString& key, const QVariant& input)
{
    const auto write = m_writers.constFind(key);
    if (write == m_writers.cend())
        return value(key); // names are bound in C++ only; QML cannot add one
    (*write)(input);
    // What was stored, which a setter may have refused or changed.
    return m_readers.value(key)();
}
