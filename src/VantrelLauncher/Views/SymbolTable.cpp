/*
 * Translates symbol names into something the interface can draw, from one constant table that
 * pairs each name with a character of an icon font. A hash built over that table on first use
 * answers the lookups by name, while the list of names is read from the table itself to keep its
 * order. Resolving a name tries the table first, then the desktop's icon theme, then a fixed
 * fallback character, so a caller is left with something to draw for unknown names too. The font
 * is registered separately, on the first request for its family name, and glyphs have to be drawn
 * in that family to show the intended picture.
 */
#include "VantrelLauncher/Views/SymbolTable.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>

namespace {

// One row of the table. Several rows may share a codepoint, as "gear" and "gearshape" both do with
// 0xe8b8, so a glyph cannot be traced back to a single symbol name.
struct Entry {
    // The lookup key, matched exactly and with case, so "Gear" does not find "gear".
    const char16_t* symbol;
    // One UTF-16 unit, which is enough for the values used here; a codepoint above 0xffff would
    // not fit this field or the single QChar made from it.
    char16_t codepoint;
    // Plays no part in drawing. Nothing checks it against the codepoint, so change the two
    // together.
    const char* material;
};

// Symbol name, Material Icons codepoint, Material Icons name. Where the font has no close match
// the nearest meaning is used (window layouts by direction, devices by kind).
constexpr Entry entries[] = {
    { u"airpods", 0xf01f, "headphones" },
    { u"airpodsmax", 0xf01f, "headphones" },
    { u"airpodspro", 0xf01f, "headphones" },
    { u"arrow.clockwise", 0xe5d5, "refresh" },
    { u"arrow.clockwise.circle.fill", 0xf053, "restart_alt" },
    { u"arrow.down.right.and.arrow.up.left", 0xf1cf, "close_fullscreen" },
    { u"arrow.left.arrow.right.square.fill", 0xe8d4, "swap_horiz" },
    { u"arrow.right", 0xe5c8, "arrow_forward" },
    { u"arrow.up.forward.app", 0xe895, "launch" },
    { u"arrow.up.forward.square", 0xe89e, "open_in_new" },
    { u"arrow.up.left.and.arrow.down.right", 0xf1ce, "open_in_full" },
    { u"arrow.up.right.square", 0xe89e, "open_in_new" },
    { u"arrowshape.turn.up.left", 0xe15e, "reply" },
    { u"battery", 0xe1a4, "battery_full" },
    { u"battery.75percent", 0xebd4, "battery_5_bar" },
    { u"beats", 0xf01f, "headphones" },
    { u"bluetooth", 0xe1a7, "bluetooth" },
    { u"briefcase", 0xe8f9, "work" },
    { u"bubble.left.and.bubble.right", 0xe0bf, "forum" },
    { u"camera.viewfinder", 0xf056, "screenshot" },
    { u"character.bubble", 0xe8e2, "translate" },
    { u"checkmark", 0xe5ca, "check" },
    { u"checkmark.circle.fill", 0xe86c, "check_circle" },
    { u"checkmark.seal", 0xef76, "verified" },
    { u"chevron.backward", 0xe5cb, "chevron_left" },
    { u"chevron.left.forwardslash.chevron.right", 0xe86f, "code" },
    { u"chevron.up.chevron.down", 0xe5d7, "unfold_more" },
    { u"circle.lefthalf.filled", 0xeb37, "contrast" },
    { u"clock.arrow.circlepath", 0xe889, "history" },
    { u"command.square.fill", 0xeae7, "keyboard_command_key" },
    { u"computermouse", 0xe323, "mouse" },
    { u"cup.and.saucer", 0xefef, "coffee" },
    { u"cup.and.saucer.fill", 0xefef, "coffee" },
    { u"display", 0xe30c, "desktop_windows" },
    { u"doc", 0xe873, "description" },
    { u"doc.on.clipboard", 0xe14f, "content_paste" },
    { u"doc.on.clipboard.fill", 0xe14f, "content_paste" },
    { u"doc.on.doc", 0xe14d, "content_copy" },
    { u"doc.text", 0xe873, "description" },
    { u"doc.text.magnifyingglass", 0xe880, "find_in_page" },
    { u"dock.rectangle", 0xe06c, "call_to_action" },
    { u"dollarsign.square.fill", 0xe227, "attach_money" },
    { u"dot.radiowaves.left.and.right", 0xe1a7, "bluetooth" },
    { u"eject.fill", 0xe8fb, "eject" },
    { u"equal.square.fill", 0xea5f, "calculate" },
    { u"exclamationmark.circle.fill", 0xe000, "error" },
    { u"exclamationmark.octagon", 0xe160, "report" },
    { u"exclamationmark.triangle.fill", 0xe002, "warning" },
    { u"eye", 0xe8f4, "visibility" },
    { u"eye.slash", 0xe8f5, "visibility_off" },
    { u"eye.slash.circle", 0xf023, "hide_source" },
    { u"eyedropper", 0xe3b8, "colorize" },
    { u"eyedropper.halffull", 0xe3b8, "colorize" },
    { u"face.smiling", 0xe813, "sentiment_satisfied" },
    { u"folder", 0xe2c7, "folder" },
    { u"folder.fill", 0xe2c7, "folder" },
    { u"gauge.with.dots.needle.67percent", 0xe9e4, "speed" },
    { u"gear", 0xe8b8, "settings" },
    { u"gearshape", 0xe8b8, "settings" },
    { u"gearshape.2.fill", 0xf05e, "settings_suggest" },
    { u"gearshape.fill", 0xe8b8, "settings" },
    { u"globe", 0xe894, "language" },
    { u"hand.raised.fill", 0xe764, "back_hand" },
    { u"headphones", 0xf01f, "headphones" },
    { u"iphone", 0xe32c, "smartphone" },
    { u"key", 0xe0da, "vpn_key" },
    { u"keyboard", 0xe312, "keyboard" },
    { u"ladybug", 0xe868, "bug_report" },
    { u"lightbulb", 0xe0f0, "lightbulb" },
    { u"link", 0xe157, "link" },
    { u"link.circle.fill", 0xe157, "link" },
    { u"lock", 0xe897, "lock" },
    { u"lock.fill", 0xe897, "lock" },
    { u"macwindow", 0xe069, "web_asset" },
    { u"macwindow.badge.plus", 0xe05c, "add_to_queue" },
    { u"magnifyingglass", 0xe8b6, "search" },
    { u"magnifyingglass.circle.fill", 0xe8b6, "search" },
    { u"menubar.dock.rectangle", 0xe051, "web" },
    { u"mic", 0xe029, "mic" },
    { u"mic.fill", 0xe029, "mic" },
    { u"mic.slash", 0xe02b, "mic_off" },
    { u"mic.slash.fill", 0xe02b, "mic_off" },
    { u"minus", 0xe15b, "remove" },
    { u"minus.circle", 0xe15d, "remove_circle_outline" },
    { u"moon.fill", 0xef44, "bedtime" },
    { u"note.text", 0xf1fc, "sticky_note_2" },
    { u"pencil", 0xe3c9, "edit" },
    { u"pencil.line", 0xe745, "edit_note" },
    { u"person.crop.circle", 0xe853, "account_circle" },
    { u"personalhotspot", 0xe1e2, "wifi_tethering" },
    { u"photo", 0xe410, "photo" },
    { u"pin", 0xf10d, "push_pin" },
    { u"pin.fill", 0xf10d, "push_pin" },
    { u"play.fill", 0xe037, "play_arrow" },
    { u"plus", 0xe145, "add" },
    { u"power", 0xe8ac, "power_settings_new" },
    { u"power.circle.fill", 0xe8ac, "power_settings_new" },
    { u"rectangle.and.hand.point.up.left", 0xe913, "touch_app" },
    { u"rectangle.bottomhalf.filled", 0xe947, "horizontal_split" },
    { u"rectangle.center.inset.filled", 0xe3dc, "filter_center_focus" },
    { u"rectangle.inset.bottomleft.filled", 0xf1e5, "south_west" },
    { u"rectangle.inset.bottomright.filled", 0xf1e4, "south_east" },
    { u"rectangle.inset.filled", 0xe5d0, "fullscreen" },
    { u"rectangle.inset.topleft.filled", 0xf1e2, "north_west" },
    { u"rectangle.inset.topright.filled", 0xf1e1, "north_east" },
    { u"rectangle.leadingthird.inset.filled", 0xe8f3, "view_week" },
    { u"rectangle.lefthalf.filled", 0xe949, "vertical_split" },
    { u"rectangle.on.rectangle", 0xe3e0, "filter_none" },
    { u"rectangle.portrait.and.arrow.right", 0xe9ba, "logout" },
    { u"rectangle.righthalf.filled", 0xf114, "view_sidebar" },
    { u"rectangle.tophalf.filled", 0xf06d, "splitscreen" },
    { u"rectangle.trailingthird.inset.filled", 0xe8f3, "view_week" },
    { u"safari", 0xe87a, "explore" },
    { u"slider.horizontal.3", 0xe429, "tune" },
    { u"sparkles", 0xe65f, "auto_awesome" },
    { u"sparkles.tv", 0xe333, "tv" },
    { u"speaker.slash.fill", 0xe04f, "volume_off" },
    { u"speaker.wave.2", 0xe050, "volume_up" },
    { u"speaker.wave.2.fill", 0xe050, "volume_up" },
    { u"square.and.pencil", 0xe560, "rate_review" },
    { u"star", 0xe838, "star" },
    { u"star.fill", 0xe838, "star" },
    { u"terminal", 0xeb8e, "terminal" },
    { u"terminal.fill", 0xeb8e, "terminal" },
    { u"text.alignleft", 0xe236, "format_align_left" },
    { u"text.cursor", 0xe262, "text_fields" },
    { u"text.quote", 0xe244, "format_quote" },
    { u"textformat", 0xe165, "text_format" },
    { u"trackpad", 0xe913, "touch_app" },
    { u"trash", 0xe872, "delete" },
    { u"trash.fill", 0xe872, "delete" },
    { u"trash.slash", 0xe92b, "delete_forever" },
    { u"wand.and.stars", 0xe663, "auto_fix_high" },
    { u"waveform", 0xe1b8, "graphic_eq" },
    { u"wifi", 0xe63e, "wifi" },
    { u"xmark", 0xe5cd, "close" },
    { u"xmark.circle", 0xe888, "highlight_off" },
    { u"xmark.circle.fill", 0xe5c9, "cancel" },
    { u"xmark.square.fill", 0xf230, "disabled_by_default" },
};

// Lookup by symbol name, built once on the first call and shared by glyph() and materialName().
// The initialisation of a local static is thread-safe, and the table is only read afterwards.
const QHash<QString, const Entry*>& index()
{
    static const QHash<QString, const Entry*> table = [] {
        QHash<QString, const Entry*> byName;
        // The hash stores pointers into the entries array, which lives as long as the program, so
        // they never dangle. Inserting a name twice would keep the later row here, while names()
        // would list both, so each name should stay unique in the array.
        for (const Entry& entry : entries)
            byName.insert(QString::fromUtf16(entry.symbol), &entry);
        return byName;
    }();
    return table;
}

} // namespace

// The path is fixed, so the font has to be installed at this place; fontFamily() copes with its
// absence by returning an empty name.
QString SymbolTable::fontPath()
{
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

// The result of the first call is kept for the whole run, a failure included: a font file
// installed later is not noticed until the program restarts. The font database needs a
// QGuiApplication, so the first call must come after that has been constructed.
QString SymbolTable::fontFamily()
{
    static const QString family = [] {
        // A missing file and a file Qt cannot load both end as -1, and so take the same path to an
        // empty family list.
        const int id = QFile::exists(fontPath()) ? QFontDatabase::addApplicationFont(fontPath()) : -1;
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        // value(0) gives an empty string for an empty list, where first() or an index would be
        // invalid.
        return families.value(0);
    }();
    return family;
}

std::optional<QString> SymbolTable::glyph(const QString& name)
{
    // For an unknown name the hash returns a value-initialised pointer, which is null, so no
    // separate contains() call is needed.
    const Entry* entry = index().value(name);
    if (!entry)
        return std::nullopt;
    // For "gear" this is a string of one character, 0xe8b8. It comes from the table alone and is
    // returned whether or not the font could be registered.
    return QString(QChar(entry->codepoint));
}

// Fills exactly one of the two fields, so a caller can tell by the empty one how to draw the
// result.
SymbolTable::Resolved SymbolTable::resolve(const QString& name)
{
    // The table goes first, so "folder" gives the glyph 0xe2c7 even when the icon theme has an
    // icon called "folder" as well.
    if (const std::optional<QString> known = glyph(name))
        return { *known, {} };
    // The theme is asked on every call and the answer is not stored, so the result for the same
    // name can change with the desktop's icon theme. The empty name skips this step and gets the
    // neutral glyph.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return { {}, name };
    return { QString(QChar(neutralGlyph)), {} };
}

// Walks the array and not the hash, because a QHash has no stable order. The list is built anew on
// each call.
QStringList SymbolTable::names()
{
    QStringList all;
    for (const Entry& entry : entries)
        all << QString::fromUtf16(entry.symbol);
    return all;
}

// An unknown name gives an empty string, which no row of the table has as its Material name.
QString SymbolTable::materialName(const QString& name)
{
    const Entry* entry = index().value(name);
    return entry ? QLatin1String(entry->material) : QString();
}
