#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QKeyCombination>
#include <QMetaType>
#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

// A global key combination, stored as a virtual key code of an Apple keyboard (see KeyCodeTable)
// and a Carbon modifier mask. Inside the program it is the `combination()` the key table gives;
// `display` writes it with modifier glyphs where the stored form is shown as text, and
// `linuxDisplay` is what the user reads ("Alt+Space", "Super+Shift+V").
struct Shortcut {
    Q_GADGET
    Q_PROPERTY(quint32 keyCode MEMBER keyCode)
    Q_PROPERTY(quint32 modifiers MEMBER modifiers)
    Q_PROPERTY(QString display READ display)
    Q_PROPERTY(QString linuxDisplay READ linuxDisplay)

public:
    static constexpr std::uint32_t command = 0x100;
    static constexpr std::uint32_t shift = 0x200;
    static constexpr std::uint32_t option = 0x800;
    static constexpr std::uint32_t control = 0x1000;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    // Control, option, shift, command glyphs in that order, then the key name: "⌥Space", "⇧⌘V".
    QString display() const;
    // Global shortcuts on Linux: command is Super, option is Alt, control is Ctrl.
    QString linuxDisplay() const;

    // Glyph names for a few keys, the US-layout name for the others; empty for an unknown code.
    static QString keyName(std::uint32_t keyCode);
    // The Linux name of the key: "Space", "Enter", "Left", "V", "F5".
    static QString linuxKeyName(std::uint32_t keyCode);
    // Whether the key writes something when pressed with Shift alone (letters, digits, signs,
    // space, Tab, Enter, the keypad); function, navigation and editing keys write nothing.
    static bool typesCharacter(std::uint32_t keyCode);
    // Command is Meta (Super), option Alt, control Ctrl; the key is Qt::Key_unknown for a code
    // the key table does not have.
    QKeyCombination combination() const;
    // The stored form of a combination; none for a key the key table does not have.
    static std::optional<Shortcut> fromCombination(QKeyCombination keys);

    // Super counts as command; keypad and group-switch flags are ignored.
    static std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);

    QJsonObject toJson() const;
    // Both members are required and must be unsigned 32-bit integers; other members are ignored.
    static std::optional<Shortcut> fromJson(const QJsonValue& json);

    bool operator==(const Shortcut&) const = default;
};

Q_DECLARE_METATYPE(Shortcut)
