/*
 * Two fakes let typing code run without a desktop: one emits key events on demand through the
 * listener's keyEvent signal, the other plays the desk, keeping a clipboard and one ordered log of
 * what it was told to do. A test sets the public fields, sends events, then compares the log.
 * Answers normally run inside the call that asked for them; with `holdAnswers` they queue until
 * `release()`, so a test can slip other events in between.
 */
#pragma once

#include "Platform/Input/KeyListener.h"
#include "VantrelLauncher/Typing/TypingDesk.h"

#include <QStringList>

// Keys the test types: each event goes to whoever listens, as the desktop's listener would.
class ScriptedKeyListener final : public KeyListener {
public:
    bool available = true;
    bool secureInput = false;
    // Also makes isSecureInput() true, whereas `secureInput` alone leaves isPasswordFocused()
    // false.
    bool passwordFocused = false;
    bool escapeTaken = true; // whether a grab of Escape succeeds
    bool escapeGrabbed = false;
    bool opened = false;

    void send(const KeyEvent& event) { emit keyEvent(event); }
    // Typing text character by character (no chord keys).
    void type(const QString& text)
    {
        for (const QChar c : text)
            send(character(QString(c)));
    }
    void press(KeyEvent::Key key, bool control = false)
    {
        // The type stays at KeyEvent's default here; only release() and click() set one.
        KeyEvent event;
        event.key = key;
        event.control = control;
        send(event);
    }
    void release(KeyEvent::Key key)
    {
        KeyEvent event;
        event.type = KeyEvent::Type::keyUp;
        event.key = key;
        send(event);
    }
    void click()
    {
        KeyEvent event;
        event.type = KeyEvent::Type::buttonDown;
        send(event);
    }
    static KeyEvent character(const QString& text, bool control = false, bool alt = false, bool super = false)
    {
        KeyEvent event;
        event.text = text;
        event.control = control;
        event.alt = alt;
        event.super = super;
        return event;
    }

    bool grabEscape() override
    {
        // A refused grab also clears the flag, even if an earlier grab had set it.
        escapeGrabbed = escapeTaken;
        return escapeTaken;
    }
    void releaseEscape() override { escapeGrabbed = false; }
    bool isSecureInput() override { return secureInput || passwordFocused; }
    bool isPasswordFocused() const override { return passwordFocused; }

protected:
    bool open() override { return opened = available; }
    void close() override { opened = false; }
};

// The desktop written down: every key, clipboard write and paste, in order.
class RecordingDesk final : public TypingDesk {
public:
    QStringList log;
    QString clipboard = QStringLiteral("user's copy");
    bool snapshotFails = false;
    std::optional<RunningApplication> front;
    bool targetRunning = true;
    // Texts up to this long can be typed.
    qsizetype typeableLength = 20;

    // With `holdAnswers`, the clipboard's answers and the sent paste keys wait in `held` until
    // `release()`, as when the clipboard's owner is slow or a terminal's PRIMARY is being saved.
    bool holdAnswers = false;
    QList<std::function<void()>> held;
    void release()
    {
        // Each callback leaves the list before it runs, so one that asks the desk for something
        // more may append to `held`, and the loop runs that answer too.
        while (!held.isEmpty())
            held.takeFirst()();
    }

    void snapshot(QObject*, std::function<void(ClipboardSnapshot)> done) override
    {
        log << QStringLiteral("snapshot");
        // The fields are read when the answer runs, not when it is asked for: a held snapshot sees
        // the clipboard as it is at `release()`.
        answer([this, done] {
            if (snapshotFails)
                done(ClipboardSnapshot::failure());
            else
                done(ClipboardSnapshot::of({ { QStringLiteral("text/plain"), clipboard.toUtf8() } }));
        });
    }
    void restore(const ClipboardSnapshot& snapshot) override
    {
        // A failed snapshot leaves the clipboard as it is, but still logs a line of its own.
        if (snapshot.failed()) {
            log << QStringLiteral("restore skipped");
            return;
        }
        clipboard = QString::fromUtf8(snapshot.formats().value(0).second);
        log << QStringLiteral("restore ") + clipboard;
    }
    void clipboardText(QObject*, std::function<void(std::optional<QString>)> done) override
    {
        // Not logged, so reading the clipboard leaves no trace in an expected log.
        answer([this, done] { done(clipboard); });
    }
    void writeText(const QString& text) override
    {
        clipboard = text;
        log << QStringLiteral("write ") + text;
    }
    void sendKey(std::uint16_t code, std::uint64_t flags, int count) override
    {
        // Code 36 with flags 0 and count 2 is logged as "key 36 flags 0 x2".
        log << QStringLiteral("key %1 flags %2 x%3").arg(code).arg(flags).arg(count);
    }
    void sendPasteKeys(QObject*, std::function<void()> sent) override
    {
        log << QStringLiteral("paste");
        answer(sent);
    }
    // With the default of 20, a text of 20 UTF-16 units passes and one of 21 does not.
    bool canType(const QString& text) override { return text.size() <= typeableLength; }
    void typeInto(const std::optional<RunningApplication>& target, const QString& text, QObject*,
                  std::function<void(bool)> done) override
    {
        log << QStringLiteral("type into ") + (target ? target->name : QStringLiteral("front")) + QStringLiteral(": ") + text;
        answer([done] {
            if (done)
                done(true);
        });
    }
    std::optional<RunningApplication> frontmostApplication() override { return front; }
    bool isRunning(const RunningApplication&) override { return targetRunning; }
    void pasteInto(const std::optional<RunningApplication>& target, QObject*, std::function<void(bool)> done) override
    {
        // Answers at once even with `holdAnswers`, unlike typeInto() and sendPasteKeys().
        log << QStringLiteral("paste into ") + (target ? target->name : QStringLiteral("front"));
        if (done)
            done(true);
    }

private:
    void answer(std::function<void()> then)
    {
        if (holdAnswers)
            held << then;
        else
            then();
    }
};
