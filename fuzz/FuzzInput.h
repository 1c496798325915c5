#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The text a fuzz input stands for. An input starting with byte 0xFF is raw UTF-16 (so unpaired
// surrogates reach the code, as they can from other applications); any other input is UTF-8.
inline QString fuzzText(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] == 0xFF) {
        QString text;
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
        return text;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}
