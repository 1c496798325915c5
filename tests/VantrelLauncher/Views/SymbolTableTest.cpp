/*
 * Checks the symbol table against the font file it points to, so a name mapped to a character the
 * font lacks shows up as a failed test and not as an empty box on screen. One test walks the
 * table's own names, one looks up a fixed list, and one covers the fallback for unknown names.
 */
#include "VantrelLauncher/Views/SymbolTable.h"

#include <QRawFont>

#include <gtest/gtest.h>

namespace {

TEST(SymbolTableTest, EverySymbolHasAGlyphInTheInstalledFont)
{
    ASSERT_FALSE(SymbolTable::fontFamily().isEmpty()) << "missing " << SymbolTable::fontPath().toStdString();
    // Loading the file directly asks this one font, with no substitution from other installed
    // fonts.
    const QRawFont font(SymbolTable::fontPath(), 24);
    ASSERT_TRUE(font.isValid());
    ASSERT_TRUE(font.supportsCharacter(QChar(SymbolTable::neutralGlyph)));
    for (const QString& name : SymbolTable::names()) {
        const std::optional<QString> glyph = SymbolTable::glyph(name);
        // This stops the test before front() could touch a missing or empty glyph; size 1 means
        // one UTF-16 unit, so front() is the whole string.
        ASSERT_TRUE(glyph && glyph->size() == 1) << name.toStdString();
        EXPECT_TRUE(font.supportsCharacter(glyph->front()))
            << name.toStdString() << " → " << SymbolTable::materialName(name).toStdString();
    }
}

TEST(SymbolTableTest, CoversTheSymbolsTheLauncherNames)
{
    const char* names[] = {
        "magnifyingglass", "chevron.backward", "checkmark", "sparkles", "doc.on.clipboard", "doc.on.clipboard.fill",
        "doc.text.magnifyingglass", "photo", "macwindow.badge.plus", "clock.arrow.circlepath", "square.and.pencil",
        "xmark.circle.fill", "exclamationmark.triangle.fill", "terminal.fill", "gearshape", "power",
        "arrow.left.arrow.right.square.fill", "equal.square.fill", "dollarsign.square.fill", "link.circle.fill",
    };
    for (const char* name : names)
        EXPECT_TRUE(SymbolTable::glyph(name)) << name;
}

TEST(SymbolTableTest, UnknownNamesFallBackToTheThemeThenANeutralGlyph)
{
    const SymbolTable::Resolved known = SymbolTable::resolve("sparkles");
    EXPECT_FALSE(known.glyph.isEmpty());
    EXPECT_TRUE(known.themeIcon.isEmpty());

    // An unknown name still yields something drawable, and so does an empty one.
    const SymbolTable::Resolved unknown = SymbolTable::resolve("no.such.symbol.anywhere");
    EXPECT_EQ(unknown.glyph, QString(QChar(SymbolTable::neutralGlyph)));
    EXPECT_TRUE(unknown.themeIcon.isEmpty());
    EXPECT_EQ(SymbolTable::resolve("").glyph, QString(QChar(SymbolTable::neutralGlyph)));
}

} // namespace
