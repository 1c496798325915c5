#pragma once

#include "Platform/Paste/ClipboardSnapshot.h"
#include "Platform/Windows/RunningApplication.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// What snippet expansion and dictation do to the desktop: the clipboard they borrow, the keys
// they send and the window they paste into. Tests put in a desk that writes it all down.
class TypingDesk {
public:
    virtual ~TypingDesk() = default;

    // Both answer later (another program's clipboard is read without waiting on it), unless
    // `context` is gone by then.
    virtual void snapshot(QObject* context, std::function<void(ClipboardSnapshot)> done) = 0;
    // A failed snapshot is left alone: the clipboard keeps what it has rather than being emptied.
    virtual void restore(const ClipboardSnapshot& snapshot) = 0;
    virtual void clipboardText(QObject* context, std::function<void(std::optional<QString>)> done) = 0;
    // Puts text on the clipboard, marked as the program's own so the history skips it.
    virtual void writeText(const QString& text) = 0;
    // A virtual key code with the stored flags (command = Ctrl), `count` times, at once.
    virtual void sendKey(std::uint16_t virtualKeyCode, std::uint64_t flags, int count) = 0;
    // The paste chord into whatever has the keyboard: Ctrl+V at once, Shift+Insert for terminals
    // once PRIMARY has been saved. `sent` runs when the keys have gone out, unless `context` is gone.
    virtual void sendPasteKeys(QObject* context, std::function<void()> sent) = 0;

    // Where the clipboard may not be borrowed: whether `text` can be typed key by key (it is
    // short and every character is on the keyboard), and typing it, into `target` brought to
    // front (when given) or whatever has the keyboard, once the user's modifiers are up. `done`
    // learns whether it was typed, unless `context` is gone.
    virtual bool canType(const QString& text) = 0;
    virtual void typeInto(const std::optional<RunningApplication>& target, const QString& text, QObject* context,
                          std::function<void(bool typed)> done) = 0;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Whether the application's window is still on the desktop.
    virtual bool isRunning(const RunningApplication& application) = 0;
    // Brings `target` (when given) to front and sends the paste chord once the user's modifiers are up;
    // `done` learns whether the keys went out.
    virtual void pasteInto(const std::optional<RunningApplication>& target, QObject* context, std::function<void(bool sent)> done) = 0;

    // The real desktop: the clipboard, XTest and the window manager.
    static TypingDesk& system();
};
