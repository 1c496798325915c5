#pragma once

#include "LauncherCore/Snippets/Snippet.h"
#include "LauncherCore/Snippets/SnippetKeywordMatcher.h"
#include "LauncherCore/Snippets/ExpandedSnippet.h"
#include "Platform/Paste/ClipboardSnapshot.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <optional>

class KeyListener;
class LauncherClock;
class TypingDesk;
struct KeyEvent;

// Snippet keywords typed in any application: the shared key listener feeds the keyword
// matcher, and a completed keyword is erased with BackSpace presses and replaced by the
// rendered snippet pasted through the clipboard, whose contents come back afterwards. The
// listener only watches; the user's keys always reach their application. A clipboard that could
// not be saved is never borrowed: a short snippet is typed instead, a longer one is left out
// with a notice and the keyword stays as typed.
class SnippetExpander : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;
    // From the keyword's last key: erase and paste, move the caret, give the clipboard back.
    static constexpr Ms pasteDelay { 30 };
    static constexpr Ms caretDelay { 80 };
    static constexpr Ms restoreDelay { 350 };

    // Virtual key codes of the keys sent.
    static constexpr std::uint16_t deleteKey = 51;
    static constexpr std::uint16_t leftArrowKey = 123;

    static inline const QString clipboardNotKeptNotice
        = QStringLiteral("The clipboard couldn't be kept, so the snippet wasn't pasted");

    SnippetExpander(KeyListener& listener, TypingDesk& desk, LauncherClock& clock, QObject* parent = nullptr);
    ~SnippetExpander() override;

    // Listens (true) or keeps listening; false when the desktop cannot be watched.
    bool start();
    void stop();
    bool isRunning() const;

    // The shell's configuration, at start, on settings changes and every two seconds: new
    // keywords only when the list or the switch really changed (a keyword typed across a tick
    // still expands), then listening on or off.
    void configure(const QList<Snippet>& snippets, bool enabled, bool trusted);

    SnippetKeywordMatcher& matcher() { return m_matcher; }
    bool isExpanding() const { return m_expanding; }

signals:
    // Something the user should hear about, since it happened in another application.
    void notice(const QString& text);

private:
    void handle(const KeyEvent& event);
    void expand(const Snippet& snippet);
    // Once the clipboard has been saved and read.
    void paste(const QString& text, int deleteCount, const ClipboardSnapshot& saved, const std::optional<QString>& clipboard);
    // When the user's clipboard could not be saved.
    void type(const ExpandedSnippet& rendered, int deleteCount);
    void finish();

    KeyListener& m_listener;
    TypingDesk& m_desk;
    LauncherClock& m_clock;
    SnippetKeywordMatcher m_matcher;
    bool m_expanding = false;
    std::optional<QList<Snippet>> m_configuredSnippets;
    bool m_configuredEnabled = false;
};
