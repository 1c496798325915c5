#pragma once

#include <QStringView>

#include <optional>
#include <string_view>

// The standard reading of a number typed as text, independent of the user's locale: optional sign,
// decimal digits with an optional "." and exponent, hexadecimal "0x...", "inf" or "nan". The whole
// text must be the number (no surrounding spaces). Values beyond the double range read as
// infinity, values too small for it as zero.
namespace DecimalNumber {

std::optional<double> read(QStringView text);
std::optional<double> read(std::string_view ascii);

} // namespace DecimalNumber
