#pragma once

#include <QString>
#include <QStringList>

// Key labels as the user reads them on Linux. Actions and hints are labelled in glyph form
// ("⌘K", "⌘⇧C", "⌘↩"); inside the panel Command is Ctrl and Control is Alt. Global shortcuts
// (the accessories of some rows) map Command to Super, Option to Alt and Control to Ctrl.
namespace KeyLabel {

// "⌘K" → "Ctrl+K", "⌘⇧C" → "Ctrl+Shift+C", "⌃X" → "Alt+X", "↩" stays "↩".
QString panelChord(const QString& glyphs);
// The keys of an in-panel chord, one key cap each: "⌘↩" → "Ctrl", "↩".
QStringList panelCaps(const QString& glyphs);

// Whether a row's accessory is a shortcut drawn as key caps: it holds a modifier glyph, or it is
// a Linux chord such as "Super+Shift+V".
bool isShortcutAccessory(const QString& accessory);
// The key caps of a global shortcut accessory: "⌥Space" → "Alt", "Space"; "⌘⇧V" → "Super",
// "Shift", "V"; "Super+Shift+V" → "Super", "Shift", "V".
QStringList globalCaps(const QString& accessory);

} // namespace KeyLabel
