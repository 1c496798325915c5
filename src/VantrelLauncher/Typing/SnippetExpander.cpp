#include "VantrelLauncher/Typing/SnippetExpander.h"

#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Snippets/SnippetRenderer.h"
#include "Platform/Input/KeyListener.h"
#include "VantrelLauncher/Typing/TypingDesk.h"

#include <QLocale>

SnippetExpander::SnippetExpander(KeyListener& listener, TypingDesk& desk, LauncherClock& clock, QObject* parent)
    : QObject(parent)
    , m_listener(listener)
    , m_desk(desk)
    , m_clock(clock)
{
    connect(&m_listener, &KeyListener::keyEvent, this, &SnippetExpander::handle);
}

SnippetExpander::~SnippetExpander()
{
    stop();
}

bool SnippetExpander::start()
{
    return m_listener.attach(this);
}

void SnippetExpander::stop()
{
    m_listener.detach(this);
}

bool SnippetExpander::isRunning() const
{
    return m_listener.isAttached(this);
}

void SnippetExpander::configure(const QList<Snippet>& snippets, bool enabled, bool trusted)
{
    if (snippets != m_configuredSnippets || enabled != m_configuredEnabled) {
        m_matcher.update(snippets);
        m_configuredSnippets = snippets;
        m_configuredEnabled = enabled;
    }
    if (enabled && trusted)
        start();
    else
        stop();
}

void SnippetExpander::handle(const KeyEvent& event)
{
    if (!isRunning() || m_expanding || event.type == KeyEvent::Type::keyUp)
        return;
    // Clicks move the caret and chords are shortcuts: what was typed before is no keyword start.
    // What goes into a password field is neither kept nor the start of a keyword elsewhere.
    if (event.type == KeyEvent::Type::buttonDown || event.isChord() || m_listener.isPasswordFocused()) {
        m_matcher.reset();
        return;
    }
    switch (event.key) {
    case KeyEvent::Key::returnKey:
    case KeyEvent::Key::tab:
    case KeyEvent::Key::escape:
    case KeyEvent::Key::left:
    case KeyEvent::Key::right:
    case KeyEvent::Key::up:
    case KeyEvent::Key::down:
        m_matcher.reset();
        return;
    case KeyEvent::Key::backspace:
        m_matcher.backspace();
        return;
    default:
        break;
    }
    for (const QString& character : SnippetKeywordMatcher::characters(event.text)) {
        if (std::optional<Snippet> snippet = m_matcher.type(character)) {
            expand(*snippet);
            return;
        }
    }
}

void SnippetExpander::expand(const Snippet& snippet)
{
    m_expanding = true;
    const int deleteCount = int(SnippetKeywordMatcher::characters(snippet.keyword).size());
    m_clock.schedule(pasteDelay, this, [this, text = snippet.text, deleteCount] {
        // A screen locker or password prompt took the keyboard: what was typed is not ours to touch.
        if (m_listener.isSecureInput()) {
            finish();
            return;
        }
        m_desk.snapshot(this, [this, text, deleteCount](ClipboardSnapshot saved) {
            m_desk.clipboardText(this, [this, text, deleteCount, saved](std::optional<QString> clipboard) {
                paste(text, deleteCount, saved, clipboard);
            });
        });
    });
}

void SnippetExpander::paste(const QString& text, int deleteCount, const ClipboardSnapshot& saved,
                            const std::optional<QString>& clipboard)
{
    // The clipboard's owner may have been slow to answer: the keyboard may have been taken since.
    if (m_listener.isSecureInput()) {
        finish();
        return;
    }
    const ExpandedSnippet rendered = SnippetRenderer::render(text, clipboard, m_clock.now(), QLocale::system());
    if (saved.failed()) {
        type(rendered, deleteCount);
        return;
    }
    m_desk.sendKey(deleteKey, 0, deleteCount);
    m_desk.writeText(rendered.text);
    // A terminal's paste keys go out once PRIMARY has been saved: the user's clipboard comes back
    // only after they have.
    m_desk.sendPasteKeys(this, [this, saved, count = rendered.cursorOffsetFromEnd] {
        if (count > 0)
            m_clock.schedule(caretDelay, this, [this, count] { m_desk.sendKey(leftArrowKey, 0, count); });
        m_clock.schedule(restoreDelay, this, [this, saved] {
            m_desk.restore(saved);
            finish();
        });
    });
}

void SnippetExpander::type(const ExpandedSnippet& rendered, int deleteCount)
{
    if (!m_desk.canType(rendered.text)) {
        emit notice(clipboardNotKeptNotice);
        finish();
        return;
    }
    m_desk.sendKey(deleteKey, 0, deleteCount);
    m_desk.typeInto(std::nullopt, rendered.text, this, [this, count = rendered.cursorOffsetFromEnd](bool typed) {
        if (!typed)
            emit notice(clipboardNotKeptNotice);
        else if (count > 0)
            m_desk.sendKey(leftArrowKey, 0, count);
        // The listener hears the typed keys a little later; they are no keyword.
        m_clock.schedule(restoreDelay, this, [this] { finish(); });
    });
}

void SnippetExpander::finish()
{
    m_matcher.reset();
    m_expanding = false;
}
