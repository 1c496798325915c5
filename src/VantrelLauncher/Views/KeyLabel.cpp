#include "VantrelLauncher/Views/KeyLabel.h"

namespace {

struct Modifier {
    QChar glyph;
    const char* panelName;
    const char* globalName;
};

// In the order chords are written in the panel's labels.
constexpr Modifier modifiers[] = {
    { QChar(0x2303), "Alt", "Ctrl" },   // ⌃ Control
    { QChar(0x2325), "Super", "Alt" },  // ⌥ Option
    { QChar(0x2318), "Ctrl", "Super" }, // ⌘ Command
    { QChar(0x21E7), "Shift", "Shift" } // ⇧ Shift
};

const Modifier* modifierOf(QChar c)
{
    for (const Modifier& m : modifiers) {
        if (m.glyph == c)
            return &m;
    }
    return nullptr;
}

// Splits a glyph chord into its modifier names (in the fixed order of the Linux names) and the
// rest, which is the key.
QStringList caps(const QString& glyphs, bool global)
{
    QStringList mods;
    QString key;
    bool control = false, alt = false, super = false, shift = false;
    for (QChar c : glyphs) {
        const Modifier* m = modifierOf(c);
        if (!m) {
            key += c;
            continue;
        }
        const QString name = QLatin1String(global ? m->globalName : m->panelName);
        control |= name == QLatin1String("Ctrl");
        alt |= name == QLatin1String("Alt");
        super |= name == QLatin1String("Super");
        shift |= name == QLatin1String("Shift");
    }
    // Linux writes chords Super, Ctrl, Alt, Shift.
    if (super)
        mods << QStringLiteral("Super");
    if (control)
        mods << QStringLiteral("Ctrl");
    if (alt)
        mods << QStringLiteral("Alt");
    if (shift)
        mods << QStringLiteral("Shift");
    key = key.trimmed();
    if (!key.isEmpty())
        mods << key;
    return mods;
}

bool isModifierName(const QString& name)
{
    return name == QLatin1String("Ctrl") || name == QLatin1String("Alt") || name == QLatin1String("Shift")
        || name == QLatin1String("Super");
}

} // namespace

namespace KeyLabel {

QString panelChord(const QString& glyphs)
{
    return panelCaps(glyphs).join(u'+');
}

QStringList panelCaps(const QString& glyphs)
{
    return caps(glyphs, false);
}

bool isShortcutAccessory(const QString& accessory)
{
    for (QChar c : accessory) {
        if (modifierOf(c))
            return true;
    }
    const QStringList parts = accessory.split(u'+');
    return parts.size() > 1 && isModifierName(parts.first()) && !parts.last().isEmpty();
}

QStringList globalCaps(const QString& accessory)
{
    for (QChar c : accessory) {
        if (modifierOf(c))
            return caps(accessory, true);
    }
    if (isShortcutAccessory(accessory))
        return accessory.split(u'+');
    return { accessory };
}

} // namespace KeyLabel
