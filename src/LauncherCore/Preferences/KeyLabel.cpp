/*
 * Builds key labels in two steps: caps() lists the held modifiers and then asks keyName() for the
 * key itself, and text() joins that list, so both show the same names.
 */
#include "LauncherCore/Preferences/KeyLabel.h"

#include "LauncherCore/Preferences/KeyCodeTable.h"

namespace {

QString keyName(QKeyCombination keys, KeyLabel::Place place)
{
    // The panel's sign is chosen before the table is asked, which would answer "Enter" or "Num
    // Enter".
    const Qt::Key key = keys.key();
    if (place == KeyLabel::Place::panel && (key == Qt::Key_Return || key == Qt::Key_Enter))
        return QStringLiteral("↩");
    const bool keypad = keys.keyboardModifiers().testFlag(Qt::KeypadModifier);
    // An entry with the same keypad state wins, so 5 with the keypad modifier reads "Num 5". The
    // second search ignores that state: Left with the keypad modifier has no entry of its own and
    // still reads "Left".
    auto entry = KeyCodeTable::byQtKey(key, keypad);
    if (!entry)
        entry = KeyCodeTable::byQtKey(key, !keypad);
    if (entry)
        return QString::fromUtf8(entry->name.data(), qsizetype(entry->name.size()));
    // Keys off the table that carry a character of their own, as a shifted key reports it ("!").
    if ((key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) || (key >= 0xa0 && key <= 0xff))
        return QString(QChar(key)).toUpper();
    return {};
}

} // namespace

namespace KeyLabel {

QStringList caps(QKeyCombination keys, Place place)
{
    const Qt::KeyboardModifiers held = keys.keyboardModifiers();
    QStringList caps;
    if (held & Qt::MetaModifier)
        caps << QStringLiteral("Super");
    if (held & Qt::ControlModifier)
        caps << QStringLiteral("Ctrl");
    if (held & Qt::AltModifier)
        caps << QStringLiteral("Alt");
    if (held & Qt::ShiftModifier)
        caps << QStringLiteral("Shift");
    const QString name = keyName(keys, place);
    if (!name.isEmpty())
        caps << name;
    return caps;
}

QString text(QKeyCombination keys, Place place)
{
    return caps(keys, place).join(u'+');
}

} // namespace KeyLabel
