#pragma once

#include <QColor>
#include <QString>

// The colour a row's symbol tint names: one of the system's named colours ("blue", "orange",
// "gray"...), "accent" for the user's accent colour, or a hexadecimal colour. Anything else is
// the neutral grey.
namespace TintColor {

QColor resolve(const QString& tint, const QColor& accent);

} // namespace TintColor
