/*
 * Trims the text, widens the short form to six digits, then reads all digits as one number whose
 * bytes are the channels.
 */
#include "VantrelLauncher/Views/HexColor.h"

namespace HexColor {

std::optional<QColor> parse(const QString& text)
{
    QString hex = text;
    // Spaces and tabs only: a line break is not padding.
    while (!hex.isEmpty() && hex.front().isSpace() && hex.front() != u'\n' && hex.front() != u'\r')
        hex.remove(0, 1);
    while (!hex.isEmpty() && hex.back().isSpace() && hex.back() != u'\n' && hex.back() != u'\r')
        hex.chop(1);
    if (hex.startsWith(u'#'))
        hex.remove(0, 1);
    if (hex.size() == 3) {
        QString doubled;
        // "1af" becomes "11aaff".
        for (QChar c : hex)
            doubled += QString(2, c);
        hex = doubled;
    }
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    // Needed to tell a failed conversion, which gives 0, from black, "000000".
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    if (hex.size() == 6)
        return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
    // With eight digits the lowest byte is the opacity: "11223380" gives red 0x11 and alpha 0x80.
    return QColor::fromRgb(int((value >> 24) & 0xff), int((value >> 16) & 0xff), int((value >> 8) & 0xff),
                           int(value & 0xff));
}

} // namespace HexColor
