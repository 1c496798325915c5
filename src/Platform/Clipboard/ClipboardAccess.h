#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Reading the clipboard (the CLIPBOARD selection on X11) the way the rest of the program needs.
namespace ClipboardAccess {

// Formats that mark a clipboard write as the program's own, so its history skips it, and the
// password-manager hint that KDE's tools set on secrets.
inline constexpr const char* ownWriteType = "com.vantrel.launcher.own-write";
inline constexpr const char* passwordManagerHintType = "x-kde-passwordManagerHint";

// The clipboard's plain text, or nothing when it holds none or there is no clipboard. Qt reads
// another program's clipboard by waiting on it (up to seconds for one that does not answer):
// the shell reads through SelectionSnapshots instead; this is for tests and tools.
std::optional<QString> text();
// Bumped on every change of the clipboard seen since the first call; compare two readings.
std::uint64_t changeCount();

} // namespace ClipboardAccess
