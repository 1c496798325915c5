#pragma once

#include "Platform/Paste/ClipboardSnapshot.h"
#include "Platform/Windows/RunningApplication.h"

#include <QClipboard>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Putting things on the clipboard and into other applications. Every clipboard write here
// carries the own-write format so the clipboard history leaves it out. Callers check
// AccessibilityPermission before sending keys and post the permissions notice instead.
namespace Paster {

using namespace std::chrono_literals;

// How long the target gets to come to front before the paste keys go out.
inline constexpr auto pasteDelay = 120ms;
// Synthetic keys wait for the user to let go of the shortcut's modifiers, at most this long;
// a chord sent while Alt or Super is still down would be a different chord.
inline constexpr auto modifierReleaseLimit = 2s;
inline constexpr auto modifierPollInterval = 10ms;
// Clipboards larger than this are not copied into a snapshot (the snapshot then fails).
inline constexpr qsizetype snapshotByteLimit = 64 * 1024 * 1024;
// How long a terminal gets to fetch the pasted text from PRIMARY before PRIMARY goes back.
inline constexpr auto terminalPasteHold = 1s;
// Where the user's clipboard could not be saved it is not borrowed; a text of at most this many
// characters is typed key by key instead, a longer one is not inserted.
inline constexpr qsizetype typedTextLimit = 300;

// Event flags of the stored key format, by their Quartz bit values.
namespace EventFlags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
} // namespace EventFlags

// Activates `target` (when given), waits `pasteDelay` and for the modifiers to be released,
// then sends Ctrl+V. Terminal emulators differ in their paste chord (xterm has none for the
// clipboard) but nearly all paste with Shift+Insert, some from PRIMARY and some from CLIPBOARD:
// a terminal gets the clipboard's content in both and Shift+Insert, and PRIMARY is given back
// `terminalPasteHold` later. `done` (optional) learns whether the keys went out.
void paste(const std::optional<RunningApplication>& target, QObject* context = nullptr,
           std::function<void(bool sent)> done = {});

// Sends the paste chord: Ctrl+V at once, or for a terminal emulator `target` (else the frontmost
// application) Shift+Insert with the clipboard's content also in PRIMARY, given back later, once
// PRIMARY has been saved. `done` (optional) learns whether the keys went out.
void sendPasteKeys(const std::optional<RunningApplication>& target = std::nullopt, std::function<void(bool sent)> done = {});

// Whether typeInto would type `text`: at most `typedTextLimit` characters, each on the keyboard.
bool canType(const QString& text);
// As paste, but types `text` key by key instead of borrowing the clipboard. `done` (optional)
// learns whether it was typed: not when canType is false or the modifiers stayed held.
void typeInto(const std::optional<RunningApplication>& target, const QString& text, QObject* context = nullptr,
              std::function<void(bool typed)> done = {});

// Sends a virtual key code (keyboard position) `count` times with exactly these flags; the
// command flag becomes Ctrl, as the shortcut convention of Linux applications has it.
void sendKey(std::uint16_t virtualKeyCode, std::uint64_t flags, int count);

// Runs `action` once no modifier key is held (true), or after `modifierReleaseLimit` with
// false. Runs at once when nothing is held.
void whenModifiersReleased(QObject* context, std::function<void(bool released)> action);

// Of the clipboard, or of the PRIMARY selection (QClipboard::Selection), read without waiting on
// the selection's owner (SelectionSnapshots); `done` runs later, unless `context` (when given)
// is gone by then.
void snapshot(QClipboard::Mode mode, QObject* context, std::function<void(ClipboardSnapshot)> done);
// Puts a snapshot back, with the own-write format. A failed snapshot changes nothing.
bool restore(const ClipboardSnapshot& snapshot, QClipboard::Mode mode = QClipboard::Clipboard);

void writeText(const QString& text);
void writeFile(const QString& fileAt);
// The same for a file URL, which keeps a path's bytes also when they are not text.
void writeFile(const QUrl& file);
// Does nothing when the file is not a readable image.
bool writeImage(const QString& imageAt);

} // namespace Paster
