#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Colours written as hexadecimal text: "#RRGGBB", "RRGGBB", the short "#RGB" and "#RRGGBBAA"
// with the opacity last. Surrounding spaces and tabs are ignored; anything else gives nothing.
namespace HexColor {

std::optional<QColor> parse(const QString& text);

} // namespace HexColor
