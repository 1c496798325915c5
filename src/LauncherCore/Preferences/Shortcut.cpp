/*
 * Converts a shortcut between its stored numbers, Qt's key combination, readable text and JSON.
 * KeyCodeTable is the link between key codes and Qt keys: combination looks a key up by code, and
 * fromCombination looks it up by Qt key. The modifier bits are mapped by hand in combination and
 * carbonModifiers, which must stay mirror images, or a shortcut would change on its way there and
 * back. Both text forms start from the same two numbers but name keys and modifiers differently.
 */
#include "LauncherCore/Preferences/Shortcut.h"

#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "LauncherCore/Preferences/KeyLabel.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

QString fixedGlyphName(std::uint32_t keyCode)
{
    switch (keyCode) {
    case 36: return QStringLiteral("↩");
    case 48: return QStringLiteral("⇥");
    case 49: return QStringLiteral("Space");
    case 51: return QStringLiteral("⌫");
    case 53: return QStringLiteral("⎋");
    case 123: return QStringLiteral("←");
    case 124: return QStringLiteral("→");
    case 125: return QStringLiteral("↓");
    case 126: return QStringLiteral("↑");
    default: return {};
    }
}

QString tableName(std::uint32_t keyCode)
{
    // This test comes before the table lookup, so a wide code gets a name of its own, while a
    // 16-bit code absent from the table gives an empty one.
    if (keyCode > 0xFFFF)
        return QStringLiteral("?"); // key codes are 16-bit; anything wider is not a key
    const auto key = KeyCodeTable::byCode(keyCode);
    return key ? QString::fromUtf8(key->name.data(), qsizetype(key->name.size())) : QString();
}

std::optional<std::uint32_t> unsigned32(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast because converting a double that does not fit is
    // undefined behaviour. 49 passes; -1, 49.5 and 4294967296 are refused.
    if (number < 0 || number > double(std::numeric_limits<std::uint32_t>::max()) || std::floor(number) != number)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

} // namespace

QString Shortcut::display() const
{
    QString text;
    if (modifiers & control)
        text += QStringLiteral("⌃");
    if (modifiers & option)
        text += QStringLiteral("⌥");
    if (modifiers & shift)
        text += QStringLiteral("⇧");
    if (modifiers & command)
        text += QStringLiteral("⌘");
    return text + keyName(keyCode);
}

QString Shortcut::linuxDisplay() const
{
    const QKeyCombination keys = combination();
    if (keys.key() != Qt::Key_unknown)
        return KeyLabel::text(keys);
    // Without a Qt key there is no label to ask for, so the key is named by its number: code 70000
    // ends the text with "Key 70000".
    QStringList caps = KeyLabel::caps(keys);
    caps << linuxKeyName(keyCode);
    return caps.join(u'+');
}

QKeyCombination Shortcut::combination() const
{
    Qt::KeyboardModifiers held;
    if (modifiers & command)
        held |= Qt::MetaModifier;
    if (modifiers & control)
        held |= Qt::ControlModifier;
    if (modifiers & option)
        held |= Qt::AltModifier;
    if (modifiers & shift)
        held |= Qt::ShiftModifier;
    const auto key = keyCode <= 0xFFFF ? KeyCodeTable::byCode(keyCode) : std::nullopt;
    if (!key)
        return QKeyCombination(held, Qt::Key_unknown);
    // The keypad flag tells a keypad key from its twin on the main block; fromCombination passes
    // the same flag to the table to find the right code again.
    if (key->keypad)
        held |= Qt::KeypadModifier;
    return QKeyCombination(held, key->qtKey);
}

std::optional<Shortcut> Shortcut::fromCombination(QKeyCombination keys)
{
    const auto key = KeyCodeTable::byQtKey(keys.key(), keys.keyboardModifiers().testFlag(Qt::KeypadModifier));
    if (!key)
        return std::nullopt;
    // The keypad flag is not lost when carbonModifiers drops it, as the key code found with it
    // already stands for the keypad key.
    return Shortcut { key->code, carbonModifiers(keys.keyboardModifiers()) };
}

QString Shortcut::keyName(std::uint32_t keyCode)
{
    const QString glyph = fixedGlyphName(keyCode);
    return glyph.isEmpty() ? tableName(keyCode) : glyph;
}

QString Shortcut::linuxKeyName(std::uint32_t keyCode)
{
    const QString name = tableName(keyCode);
    return name.isEmpty() || name == QStringLiteral("?") ? QStringLiteral("Key %1").arg(keyCode) : name;
}

bool Shortcut::typesCharacter(std::uint32_t keyCode)
{
    const auto key = KeyCodeTable::byCode(keyCode);
    // An unknown key is treated as one that types, the cautious answer for a caller asking whether
    // Shift alone is enough.
    if (!key)
        return true;
    if (key->keypad)
        return true;
    const int qtKey = key->qtKey;
    // The range from space to tilde is printable ASCII, which covers letters, digits and signs.
    // Tab, Return and Enter have Qt codes outside it and are named one by one.
    return (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) || qtKey == Qt::Key_Tab || qtKey == Qt::Key_Return
        || qtKey == Qt::Key_Enter;
}

// Bits are combined, so Meta with Shift gives 0x100 | 0x200 = 0x300.
std::uint32_t Shortcut::carbonModifiers(Qt::KeyboardModifiers flags)
{
    std::uint32_t mask = 0;
    if (flags & Qt::ControlModifier)
        mask |= control;
    if (flags & Qt::AltModifier)
        mask |= option;
    if (flags & Qt::ShiftModifier)
        mask |= shift;
    if (flags & Qt::MetaModifier)
        mask |= command;
    return mask;
}

QJsonObject Shortcut::toJson() const
{
    // A double holds every 32-bit unsigned value exactly, so nothing is lost before fromJson reads
    // it back.
    return { { QStringLiteral("keyCode"), double(keyCode) }, { QStringLiteral("modifiers"), double(modifiers) } };
}

std::optional<Shortcut> Shortcut::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // A missing member comes back as an undefined value, which is not a number and so is refused
    // like a wrong type.
    const auto keyCode = unsigned32(object.value(QStringLiteral("keyCode")));
    const auto modifiers = unsigned32(object.value(QStringLiteral("modifiers")));
    if (!keyCode || !modifiers)
        return std::nullopt;
    return Shortcut { *keyCode, *modifiers };
}
