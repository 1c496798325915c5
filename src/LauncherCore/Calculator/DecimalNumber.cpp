#include "LauncherCore/Calculator/DecimalNumber.h"

#include <array>
#include <charconv>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>

namespace DecimalNumber {

namespace {

std::optional<double> readTerminated(const char* text, size_t size)
{
    // Leading blanks would be skipped by strtod; a number is the whole text.
    if (size == 0 || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    // The process locale may use a decimal comma; typed numbers always use ".".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const double value = strtod_l(text, &end, cLocale);
    if (end != text + size)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> read(std::string_view ascii)
{
    // The common case, plain digits, without the cost of strtod; anything else (a sign, hex,
    // a value out of range) is left to strtod, which defines the reading.
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc() && end == ascii.data() + ascii.size())
        return value;
    if (ascii.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::array<char, 64> buffer;
    if (ascii.size() < buffer.size()) {
        std::memcpy(buffer.data(), ascii.data(), ascii.size());
        buffer[ascii.size()] = '\0';
        return readTerminated(buffer.data(), ascii.size());
    }
    const std::string copy(ascii);
    return readTerminated(copy.c_str(), copy.size());
}

std::optional<double> read(QStringView text)
{
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        bytes.push_back(char(c.unicode()));
    }
    return read(std::string_view(bytes));
}

} // namespace DecimalNumber
