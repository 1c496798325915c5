/*
 * Converts an accent choice to and from its stored name and gives its colour. Names come from the
 * enumerators themselves, so renaming one makes values saved under the old name unreadable.
 */
#include "LauncherCore/Preferences/AccentChoice.h"

#include <QMetaEnum>

namespace {

QMetaEnum accentValues()
{
    return QMetaEnum::fromType<AccentChoice::Value>();
}

} // namespace

QString AccentChoice::rawValue() const
{
    return QString::fromLatin1(accentValues().valueToKey(m_value));
}

std::optional<AccentChoice> AccentChoice::fromRawValue(const QString& raw)
{
    // The match is exact: "mint" is found, while "Mint" gives nothing.
    for (const AccentChoice choice : allCases())
        if (choice.rawValue() == raw)
            return choice;
    return std::nullopt;
}

QList<AccentChoice> AccentChoice::allCases()
{
    // Reading a name back searches this list, so an enumerator left out here could be stored but
    // not restored.
    return { system, blue, violet, mint, orange, pink, graphite };
}

std::optional<RgbColor> AccentChoice::color() const
{
    switch (m_value) {
    case system: return std::nullopt;
    case blue: return RgbColor { 0.435, 0.525, 1.0 };
    case violet: return RgbColor { 0.62, 0.48, 1.0 };
    case mint: return RgbColor { 0.41, 0.82, 0.64 };
    case orange: return RgbColor { 1.0, 0.6, 0.3 };
    case pink: return RgbColor { 1.0, 0.45, 0.65 };
    case graphite: return RgbColor { 0.7, 0.7, 0.7 };
    }
    // Reached only by a value outside the enumeration.
    return std::nullopt;
}

std::optional<AccentChoice> AccentChoice::fromJson(const QJsonValue& json)
{
    return json.isString() ? fromRawValue(json.toString()) : std::nullopt;
}
