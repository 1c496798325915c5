#pragma once

#include "LauncherCore/Storage/JSONCoding.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

template <class T>
constexpr bool isPlainSetting = std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, double> || std::is_same_v<T, QString>
    || std::is_same_v<T, QStringList>;

template <class T>
struct Setting;

namespace DeclaredSettings {
template <class T>
void add(const Setting<T>& setting);
} // namespace DeclaredSettings

// Where a setting is read from.
enum class SettingReads {
    // Memory: read once at start and kept by the preferences, which make every change.
    fromMemory,
    // The settings file, on every call: something else in the process may write it.
    fromFile,
};

// One value of the settings file, declared once beside the feature it belongs to: its key, its
// type and the value that stands in while the key is missing or unreadable. Switches, whole and
// decimal numbers, texts and lists of texts are stored as plain settings values; every other type
// as compact JSON text through its JsonCoder. A plain setting declared at namespace scope is known
// by its key to the preferences and the settings views without being named there (DeclaredSettings).
template <class T>
struct Setting {
    Setting(QString key, std::function<T()> fallback, std::function<bool(const T&)> readsAsDefault = {},
            std::function<T(const T&)> normalise = {}, SettingReads reads = SettingReads::fromMemory)
        : key(std::move(key))
        , fallback(std::move(fallback))
        , readsAsDefault(std::move(readsAsDefault))
        , normalise(std::move(normalise))
        , reads(reads)
    {
        DeclaredSettings::add(*this);
    }

    QString key;
    std::function<T()> fallback;
    // A stored value that means "the default" (an empty folder name): it reads as the default
    // without being reported as unreadable.
    std::function<bool(const T&)> readsAsDefault;
    // Brings a value read or about to be written into the range the program uses (a level
    // clamped to 0-100); the result is what callers get and what is stored.
    std::function<T(const T&)> normalise;
    SettingReads reads;

    T defaultValue() const { return fallback(); }
    T normalised(const T& value) const { return normalise ? normalise(value) : value; }
};

// Every plain setting the program declares, by key. The first declaration of a key counts.
namespace DeclaredSettings {
using Any = std::variant<Setting<bool>, Setting<int>, Setting<double>, Setting<QString>, Setting<QStringList>>;

const QHash<QString, Any>& all();
void insert(const Any& setting);

template <class T>
void add(const Setting<T>& setting)
{
    if constexpr (isPlainSetting<T>)
        insert(setting);
}

inline QString keyOf(const Any& setting)
{
    return std::visit([](const auto& declared) { return declared.key; }, setting);
}
} // namespace DeclaredSettings

// A list kept in its own JSON file of the data folder.
template <class T>
struct ListFile {
    QString fileName;
    std::function<QList<T>()> fallback;
};

// A fallback that is always the same value.
template <class T>
std::function<T()> always(T value)
{
    return [value = std::move(value)] { return value; };
}

// A normaliser that keeps a number within [low, high].
inline std::function<int(const int&)> clampedTo(int low, int high)
{
    return [low, high](const int& value) { return value < low ? low : value > high ? high : value; };
}

namespace SettingText {
// Compact JSON text of any JSON value, a bare string or number included.
QString compactJson(const QJsonValue& json);
// The JSON value a text holds, a bare string or number included.
std::optional<QJsonValue> parseJson(const QString& text);
} // namespace SettingText

// Whether a value can be stored so that it reads back: a number that is not finite cannot (NaN
// would never even compare equal to itself).
template <class T>
bool isStorable(const T& value)
{
    if constexpr (std::is_same_v<T, double>)
        return std::isfinite(value);
    else
        return true;
}

// The form a value takes in the settings file.
template <class T>
QVariant storedForm(const T& value)
{
    if constexpr (isPlainSetting<T>)
        return QVariant::fromValue(value);
    else
        return SettingText::compactJson(JsonCoder<T>::encode(value));
}
