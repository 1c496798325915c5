#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>

// Key combinations as the user reads them on Linux: the held modifiers in the order Super, Ctrl,
// Alt, Shift, then the key's name from the key table ("Ctrl+Shift+C", "Super+Shift+V",
// "Ctrl+Alt+Left"). Every label of a key in the program comes from here.
namespace KeyLabel {

// The panel writes Return as "↩", the sign its footer and actions use; elsewhere it is "Enter".
enum class Place { desktop, panel };

// One key cap per modifier, then one for the key; no key cap for a key without a name.
QStringList caps(QKeyCombination keys, Place place = Place::desktop);
// The caps joined with "+".
QString text(QKeyCombination keys, Place place = Place::desktop);

} // namespace KeyLabel
