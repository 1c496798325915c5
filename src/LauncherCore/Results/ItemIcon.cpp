/*
 * Builds row icons through named factories and decides when two icons, or two tints, count as
 * equal. Each factory fills just the fields its kind uses and leaves the rest empty. Equality
 * compares the kinds first, then those fields alone, and hands symbol tints to sameTint, which
 * reads hexadecimal colours through a private parser.
 */
#include "LauncherCore/Results/ItemIcon.h"

#include <optional>

namespace {

// "#RGB", "#RRGGBB" or "#AARRGGBB" as an opaque-by-default ARGB value.
std::optional<quint32> hexColorValue(const QString& text)
{
    if (!text.startsWith(u'#'))
        return std::nullopt;
    const QString digits = text.mid(1);
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    switch (digits.size()) {
    case 3: {
        const quint32 r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
        // Multiplying by 0x11 doubles each digit, and alpha is set to opaque: "#F80" gives r =
        // 0xF, g = 8, b = 0 and so 0xFFFF8800, the same value as "#FF8800".
        return 0xFF000000u | (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
    }
    case 6:
        return 0xFF000000u | value;
    case 8:
        return value;
    default:
        return std::nullopt;
    }
}

} // namespace

ItemIcon::ItemIcon(Kind kind, QUrl url, QString text, QString tint)
    : m_kind(kind), m_url(std::move(url)), m_text(std::move(text)), m_tint(std::move(tint))
{
}

ItemIcon ItemIcon::app(const QUrl& bundle) { return ItemIcon(Kind::app, bundle, {}, {}); }
ItemIcon ItemIcon::file(const QUrl& file) { return ItemIcon(Kind::file, file, {}, {}); }
ItemIcon ItemIcon::symbol(const QString& name, const QString& tint) { return ItemIcon(Kind::symbol, {}, name, tint); }
ItemIcon ItemIcon::emoji(const QString& text) { return ItemIcon(Kind::emoji, {}, text, {}); }
ItemIcon ItemIcon::image(const QUrl& image) { return ItemIcon(Kind::image, image, {}, {}); }
ItemIcon ItemIcon::color(const QString& hex) { return ItemIcon(Kind::color, {}, hex, {}); }

bool sameTint(const QString& a, const QString& b)
{
    const std::optional<quint32> first = hexColorValue(a);
    const std::optional<quint32> second = hexColorValue(b);
    // One parsed side is enough to decide: a hex text against a name compares a value with nullopt
    // and is unequal. Two texts that both fail to parse are compared as names.
    if (first || second)
        return first == second;
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool operator==(const ItemIcon& a, const ItemIcon& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case ItemIcon::Kind::app:
    case ItemIcon::Kind::file:
    case ItemIcon::Kind::image:
        return a.m_url == b.m_url;
    case ItemIcon::Kind::symbol:
        return a.m_text == b.m_text && sameTint(a.m_tint, b.m_tint);
    case ItemIcon::Kind::emoji:
    case ItemIcon::Kind::color:
        return a.m_text == b.m_text;
    }
    return false;
}
