/*
 * Turns the text of a tint into a colour by trying the accent word, the named colours and a hex
 * value in that order, with gray when none of them fits.
 */
#include "VantrelLauncher/Views/TintColor.h"

#include "VantrelLauncher/Views/HexColor.h"

#include <QHash>

namespace {

// The system colours as a dark interface shows them.
const QHash<QString, QColor>& named()
{
    static const QHash<QString, QColor> colors {
        { QStringLiteral("blue"), QColor(10, 132, 255) },    { QStringLiteral("orange"), QColor(255, 159, 10) },
        { QStringLiteral("gray"), QColor(152, 152, 157) },   { QStringLiteral("grey"), QColor(152, 152, 157) },
        { QStringLiteral("purple"), QColor(191, 90, 242) },  { QStringLiteral("teal"), QColor(64, 200, 224) },
        { QStringLiteral("yellow"), QColor(255, 214, 10) },  { QStringLiteral("cyan"), QColor(100, 210, 255) },
        { QStringLiteral("green"), QColor(48, 209, 88) },    { QStringLiteral("red"), QColor(255, 69, 58) },
        { QStringLiteral("pink"), QColor(255, 55, 95) },     { QStringLiteral("indigo"), QColor(94, 92, 230) },
        { QStringLiteral("mint"), QColor(102, 212, 207) },   { QStringLiteral("brown"), QColor(172, 142, 104) },
        { QStringLiteral("white"), QColor(255, 255, 255) },  { QStringLiteral("secondary"), QColor(163, 165, 175) },
    };
    return colors;
}

} // namespace

namespace TintColor {

// Names are compared trimmed and in lower case, so " Blue " gives QColor(10, 132, 255).
QColor resolve(const QString& tint, const QColor& accent)
{
    const QString name = tint.trimmed().toLower();
    // The accent comes from the caller at each call, so it cannot be a row of the constant table.
    if (name == QLatin1String("accent"))
        return accent;
    // Both calls to named() return the same static hash, which makes the two iterators comparable.
    if (const auto it = named().constFind(name); it != named().constEnd())
        return *it;
    if (const std::optional<QColor> hex = HexColor::parse(tint))
        return *hex;
    // Relies on the "gray" row: without it, value() would return an invalid QColor.
    return named().value(QStringLiteral("gray"));
}

} // namespace TintColor
