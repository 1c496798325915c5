/*
 * Checks the stored form of a shortcut, a key position plus a modifier mask, and the table that
 * names the positions. Labels, Qt flag conversion and JSON are tested on Shortcut; the table is
 * then checked for unique codes and keysyms and for lookups that agree in both directions.
 * Positions are numbers unrelated to characters: 0 is the A key, so a zero code is a valid
 * shortcut.
 */
#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "LauncherCore/Preferences/Shortcut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t cmd = Shortcut::command;
constexpr std::uint32_t shift = Shortcut::shift;
constexpr std::uint32_t opt = Shortcut::option;
constexpr std::uint32_t ctrl = Shortcut::control;

// The two labels order modifiers differently: glyphs run control, option, shift, command, while
// the Linux form runs Super, Ctrl, Alt, Shift. The order in which bits are set in the mask does
// not matter.
TEST(ShortcutTest, DisplayUsesGlyphOrderAndLinuxDisplayUsesLinuxNames)
{
    const struct {
        Shortcut shortcut;
        const char* glyphs;
        const char* linux;
    } cases[] = {
        { { 49, opt }, "⌥Space", "Alt+Space" },
        { { 49, opt | shift }, "⌥⇧Space", "Alt+Shift+Space" },
        { { 9, cmd | shift }, "⇧⌘V", "Super+Shift+V" },
        { { 45, opt | shift }, "⌥⇧N", "Alt+Shift+N" },
        { { 36, cmd | shift | opt | ctrl }, "⌃⌥⇧⌘↩", "Super+Ctrl+Alt+Shift+Enter" },
        { { 0, 0 }, "A", "A" },
        { { 53, 0 }, "⎋", "Esc" },
        { { 123, ctrl | opt }, "⌃⌥←", "Ctrl+Alt+Left" },
        { { 116, ctrl }, "⌃Page Up", "Ctrl+Page Up" },
        // Bits outside the four modifiers (caps lock 0x400, the low byte) show nothing.
        { { 1, 0x400 | 0x1 | cmd }, "⌘S", "Super+S" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.display(), QString::fromUtf8(c.glyphs)) << c.glyphs;
        EXPECT_EQ(c.shortcut.linuxDisplay(), QString::fromUtf8(c.linux)) << c.linux;
    }
}

TEST(ShortcutTest, KeyNamesOfUnknownAndOutOfRangeCodes)
{
    EXPECT_EQ(Shortcut::keyName(52), QString()); // no key sits at this position
    // 0x10000 is one past what a 16-bit code can hold. The glyph name falls back to a question
    // mark, while the Linux name still shows the number, 65536.
    EXPECT_EQ(Shortcut::keyName(0x10000), QStringLiteral("?"));
    EXPECT_EQ(Shortcut::linuxKeyName(52), QStringLiteral("Key 52"));
    EXPECT_EQ((Shortcut { 0x10000, cmd }).linuxDisplay(), QStringLiteral("Super+Key 65536"));
}

// Qt's Meta becomes the command bit and Control stays control. Keypad and group switch have no bit
// in the mask and are dropped.
TEST(ShortcutTest, CarbonModifiersFromQtFlags)
{
    const struct {
        Qt::KeyboardModifiers flags;
        std::uint32_t mask;
    } cases[] = {
        { Qt::NoModifier, 0 },
        { Qt::MetaModifier, cmd },
        { Qt::ShiftModifier, shift },
        { Qt::AltModifier, opt },
        { Qt::ControlModifier, ctrl },
        { Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, cmd | shift | opt | ctrl },
        { Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::AltModifier, opt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shortcut::carbonModifiers(c.flags), c.mask) << c.flags.toInt();
}

TEST(ShortcutTest, JsonRoundTripsAndRejectsIncompleteOrOutOfRangeMembers)
{
    const Shortcut shortcut { 9, cmd | shift };
    // QJsonObject keeps its keys sorted, so the compact text is stable. The mask 768 is the
    // command and shift bits together.
    EXPECT_EQ(QJsonDocument(shortcut.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"keyCode":9,"modifiers":768})"));
    EXPECT_EQ(Shortcut::fromJson(shortcut.toJson()), shortcut);
    // The largest 32-bit value is accepted and an unknown member ignored; 4294967296, one higher,
    // is among the refused inputs below.
    EXPECT_EQ(Shortcut::fromJson(QJsonDocument::fromJson(R"({"keyCode":4294967295,"modifiers":0,"x":"y"})").object()),
              (Shortcut { 4294967295u, 0 }));

    const char* rejected[] = {
        R"({"keyCode":49})",
        R"({"modifiers":2048})",
        R"({"keyCode":"49","modifiers":2048})",
        R"({"keyCode":-1,"modifiers":2048})",
        R"({"keyCode":49.5,"modifiers":2048})",
        R"({"keyCode":4294967296,"modifiers":2048})",
        R"({"keyCode":49,"modifiers":null})",
        R"([49,2048])",
    };
    for (const char* text : rejected) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // Passes an array on as an array. Calling object() on it would give an empty object, and
        // the case would test missing keys instead.
        const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        EXPECT_FALSE(Shortcut::fromJson(json)) << text;
    }
}

TEST(KeyCodeTableTest, PositionsMapBothWaysWithoutDuplicates)
{
    QSet<std::uint16_t> codes;
    QSet<QByteArray> keysyms;
    for (const KeyCodeTable::Key& key : KeyCodeTable::keys) {
        EXPECT_FALSE(codes.contains(key.code)) << key.code;
        // Copies the keysym into a QByteArray so that the set can hash it.
        const QByteArray keysym(key.keysym.data(), qsizetype(key.keysym.size()));
        EXPECT_FALSE(keysyms.contains(keysym)) << keysym.constData();
        codes.insert(key.code);
        keysyms.insert(keysym);
        // With codes already shown to be unique, this proves that a keysym leads back to its own
        // entry and not to another.
        EXPECT_EQ(KeyCodeTable::byKeysym(key.keysym)->code, key.code);
        EXPECT_FALSE(key.name.empty());
    }

    const struct {
        std::uint32_t code;
        const char* keysym;
    } positions[] = {
        { 0, "a" }, { 1, "s" }, { 9, "v" }, { 45, "n" }, { 49, "space" }, { 36, "Return" }, { 53, "Escape" },
        { 18, "1" }, { 29, "0" }, { 122, "F1" }, { 123, "Left" }, { 124, "Right" }, { 125, "Down" }, { 126, "Up" },
    };
    for (const auto& p : positions) {
        const auto key = KeyCodeTable::byCode(p.code);
        // Stops the test before the empty optional is dereferenced below.
        ASSERT_TRUE(key) << p.code;
        EXPECT_EQ(key->keysym, p.keysym) << p.code;
    }
    EXPECT_FALSE(KeyCodeTable::byCode(52));
    EXPECT_FALSE(KeyCodeTable::byKeysym("NoSuchKey"));
}

} // namespace
