#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The symbols the interface names ("sparkles", "doc.on.clipboard.fill") drawn on Linux: each
// known name maps to a glyph of the Material Icons font, drawn as text and tinted by its colour.
// A name the table does not know (the user may type one into an editor) is looked up in the
// desktop's icon theme, and failing that it is drawn as a neutral ring.
class SymbolTable {
public:
    struct Resolved {
        // One character of the Material Icons font, or empty when `themeIcon` is set.
        QString glyph;
        // A freedesktop icon name to draw instead of a glyph.
        QString themeIcon;
    };

    static constexpr char16_t neutralGlyph = 0xe836; // radio_button_unchecked

    // The font file the glyphs come from.
    static QString fontPath();
    // Registers the font with the application (once) and answers its family name; empty when
    // the font file is missing.
    static QString fontFamily();

    // The glyph of a known symbol name.
    static std::optional<QString> glyph(const QString& name);
    // What to draw for any name: the table's glyph, else the icon theme's icon of that name,
    // else the neutral glyph. An empty name is the neutral glyph.
    static Resolved resolve(const QString& name);
    // Every symbol name of the table, in table order.
    static QStringList names();
    // The Material Icons name a symbol maps to, for diagnostics and tests.
    static QString materialName(const QString& name);
};
