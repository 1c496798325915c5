// Snippet expansion with scripted keys, a hand-moved clock and a desk that writes down every
// key, clipboard write and paste.

#include "VantrelLauncher/Typing/SnippetExpander.h"

#include "LauncherCore/Snippets/SnippetRenderer.h"

#include "TypingTestSupport.h"
#include "support/ManualClock.h"

#include <QLocale>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Makes a new id on every call, so a test that has to configure the same snippet twice must keep
// the first one instead of calling this again.
Snippet snippet(const QString& keyword, const QString& text)
{
    return Snippet { QUuid::createUuid(), keyword, keyword, text };
}

// Drives a real expander with scripted keys, and reads from the desk's log what it did. A
// completed keyword waits 30 ms, then the clipboard is saved, the keyword erased, the text written
// and pasted, and 350 ms later the user's copy returns. The expander is declared last because it
// is built from the other three and has to go before them.
class SnippetExpanderTest : public ::testing::Test {
protected:
    void SetUp() override { configure({ snippet(";date", "{date}"), snippet(";sig", "Best,\n{cursor}") }); }
    void configure(const QList<Snippet>& snippets, bool enabled = true, bool trusted = true)
    {
        expander.configure(snippets, enabled, trusted);
    }
    // Goes through the same renderer, clock and locale as the expansion, so the expected text
    // holds on any day and in any language.
    QString today() const { return SnippetRenderer::render("{date}", std::nullopt, clock.now(), QLocale::system()).text; }

    ScriptedKeyListener keys;
    RecordingDesk desk;
    ManualClock clock;
    SnippetExpander expander { keys, desk, clock };
};

TEST_F(SnippetExpanderTest, KeywordIsErasedPastedOverAndTheClipboardComesBack)
{
    keys.type(";date");
    EXPECT_TRUE(expander.isExpanding());
    clock.advance(29ms);
    EXPECT_TRUE(desk.log.isEmpty()) << "nothing happens before the application has taken the last key";
    clock.advance(1ms);
    // The keyword ";date" has five characters, hence five presses of the erasing key, and the
    // clipboard is saved before the first of them.
    EXPECT_EQ(desk.log, (QStringList { "snapshot", "key 51 flags 0 x5", "write " + today(), "paste" }));
    EXPECT_EQ(desk.clipboard, today());

    // The restore comes 350 ms after the paste; earlier, an application slow to read the clipboard
    // would get the user's old copy.
    clock.advance(349ms);
    EXPECT_EQ(desk.log.size(), 4) << "the clipboard stays the snippet while the application reads it";
    clock.advance(1ms);
    EXPECT_EQ(desk.log.last(), "restore user's copy");
    EXPECT_FALSE(expander.isExpanding());
    EXPECT_TRUE(expander.matcher().buffer().isEmpty());
}

TEST_F(SnippetExpanderTest, DeleteCountIsInUserPerceivedCharacters)
{
    const struct {
        QString keyword;
        QStringList typed; // one entry per key event
        // Both accented and emoji keywords are three UTF-16 units long but two characters on
        // screen. Counting units would send three deletes and take away a character typed before
        // the keyword.
        int deletes;
    } cases[] {
        { QString::fromUtf8(";e\xCC\x81"), { ";", QString::fromUtf8("e\xCC\x81") }, 2 }, // e + combining acute
        { QString::fromUtf8(";\xF0\x9F\x91\x8D"), { ";", QString::fromUtf8("\xF0\x9F\x91\x8D") }, 2 }, // surrogate pair
        { QStringLiteral("xyz"), { "x", "y", "z" }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        desk.log.clear();
        configure({ snippet(c.keyword, "out") });
        for (const QString& text : c.typed)
            keys.send(ScriptedKeyListener::character(text));
        // Covers the 30 ms before and the 350 ms after the paste, so the expander is matching keys
        // again when the next case types.
        clock.advance(400ms);
        EXPECT_TRUE(desk.log.contains(QStringLiteral("key 51 flags 0 x%1").arg(c.deletes))) << desk.log.join(" | ").toStdString();
    }
}

TEST_F(SnippetExpanderTest, CursorMarkMovesTheCaretLeftAfterThePaste)
{
    configure({ snippet(";x", "a{cursor}bc") });
    keys.type(";x");
    clock.advance(30ms);
    EXPECT_EQ(desk.log.last(), "paste");
    // The caret moves 80 ms after the paste. In "a{cursor}bc" two characters follow the mark, so
    // it goes left twice.
    clock.advance(79ms);
    EXPECT_EQ(desk.log.last(), "paste");
    clock.advance(1ms);
    EXPECT_EQ(desk.log.last(), "key 123 flags 0 x2");

    // A mark at the end moves nothing.
    desk.log.clear();
    clock.advance(400ms);
    keys.type(";sig");
    clock.advance(400ms);
    EXPECT_FALSE(desk.log.join(" ").contains("key 123")) << desk.log.join(" | ").toStdString();
}

TEST_F(SnippetExpanderTest, InterruptionsInsideAKeywordPreventItsExpansion)
{
    const struct {
        const char* name;
        std::function<void(ScriptedKeyListener&)> interrupt;
    } cases[] {
        { "click", [](ScriptedKeyListener& k) { k.click(); } },
        { "Return", [](ScriptedKeyListener& k) { k.press(KeyEvent::Key::returnKey); } },
        { "Tab", [](ScriptedKeyListener& k) { k.press(KeyEvent::Key::tab); } },
        { "Escape", [](ScriptedKeyListener& k) { k.press(KeyEvent::Key::escape); } },
        { "Left", [](ScriptedKeyListener& k) { k.press(KeyEvent::Key::left); } },
        { "Up", [](ScriptedKeyListener& k) { k.press(KeyEvent::Key::up); } },
        { "Ctrl chord", [](ScriptedKeyListener& k) { k.send(ScriptedKeyListener::character("", true)); } },
        { "Alt chord", [](ScriptedKeyListener& k) { k.send(ScriptedKeyListener::character("x", false, true)); } },
        { "Super chord", [](ScriptedKeyListener& k) { k.send(ScriptedKeyListener::character("x", false, false, true)); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys.type(";da");
        c.interrupt(keys);
        // Without the interruption these letters would complete ";date", so an empty log means the
        // first half was forgotten.
        keys.type("te");
        clock.advance(400ms);
        EXPECT_TRUE(desk.log.isEmpty()) << desk.log.join(" | ").toStdString();
    }

    // Modifier keys pressed alone, key releases and characters typed with Shift or AltGr (which
    // carry no chord flag) do not interrupt.
    keys.type(";d");
    keys.press(KeyEvent::Key::otherModifier);
    keys.release(KeyEvent::Key::other);
    keys.press(KeyEvent::Key::rightAlt);
    keys.type("ate");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.contains("paste"));
}

TEST_F(SnippetExpanderTest, BackSpaceFixesATypoInsideAKeyword)
{
    keys.type(";dax");
    // Takes the x off the matcher's buffer as well, leaving ";da" for the next letters to
    // complete.
    keys.press(KeyEvent::Key::backspace);
    keys.type("te");
    clock.advance(30ms);
    EXPECT_TRUE(desk.log.contains("paste"));
}

TEST_F(SnippetExpanderTest, KeysDuringAnExpansionAreNotMatched)
{
    keys.type(";date");
    // The paste went out at 30 ms and the restore is due at 380 ms, so the second keyword falls in
    // the middle of the expansion. It is dropped, not queued: the count is still one at 400 ms.
    clock.advance(100ms);
    keys.type(";date"); // reaches the application, but is not a keyword here
    clock.advance(300ms);
    EXPECT_EQ(desk.log.count("paste"), 1);
    EXPECT_FALSE(expander.isExpanding());

    keys.type(";date");
    clock.advance(400ms);
    EXPECT_EQ(desk.log.count("paste"), 2);
}

TEST_F(SnippetExpanderTest, ExpansionWaitsForTheClipboardAndThePasteKeys)
{
    desk.holdAnswers = true;
    keys.type(";date");
    clock.advance(30ms);
    EXPECT_EQ(desk.log, QStringList { "snapshot" }) << "nothing is erased before the clipboard is saved";
    clock.advance(1s);
    EXPECT_EQ(desk.log, QStringList { "snapshot" });

    // The clipboard answers; a terminal's paste keys go out later still.
    desk.held.takeFirst()();
    desk.held.takeFirst()();
    EXPECT_EQ(desk.log, (QStringList { "snapshot", "key 51 flags 0 x5", "write " + today(), "paste" }));
    clock.advance(1s);
    EXPECT_EQ(desk.log.last(), "paste") << "the user's clipboard stays away until the paste keys are out";
    desk.release();
    // The 350 ms start when the paste keys are out, so the two seconds spent waiting before do not
    // shorten them.
    clock.advance(350ms);
    EXPECT_EQ(desk.log.last(), "restore user's copy");
    EXPECT_FALSE(expander.isExpanding());
}

TEST_F(SnippetExpanderTest, AKeyboardTakenWhileTheClipboardAnswersIsLeftAlone)
{
    desk.holdAnswers = true;
    keys.type(";date");
    clock.advance(30ms);
    // The keyboard is taken after the keyword matched but before the clipboard answers, so looking
    // at it just when the keyword completes would not be enough. No delete may be sent.
    keys.secureInput = true;
    desk.release();
    clock.advance(1s);
    EXPECT_EQ(desk.log, QStringList { "snapshot" });
    EXPECT_FALSE(expander.isExpanding());
}

TEST_F(SnippetExpanderTest, AClipboardThatCouldNotBeSavedIsNeverReplaced)
{
    desk.snapshotFails = true;
    const struct {
        QString keyword;
        QString text;
        QStringList after; // what the desk sees after the snapshot
        bool notice;
    } cases[] {
        { ";a", "short", { "key 51 flags 0 x2", "type into front: short" }, false },
        { ";b", "a{cursor}bc", { "key 51 flags 0 x2", "type into front: abc", "key 123 flags 0 x2" }, false },
        // Too long to type: the keyword stays as typed and the user hears why.
        { ";c", QString(desk.typeableLength + 1, u'x'), {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        configure({ snippet(c.keyword, c.text) });
        desk.log.clear();
        // Made anew for each case, so it counts the notices of that case alone.
        QSignalSpy notices(&expander, &SnippetExpander::notice);
        keys.type(c.keyword);
        clock.advance(30ms);
        EXPECT_EQ(desk.log, QStringList { "snapshot" } + c.after);
        EXPECT_EQ(desk.clipboard, "user's copy");
        EXPECT_EQ(notices.size(), c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_EQ(notices.value(0).value(0).toString(), SnippetExpander::clipboardNotKeptNotice);
        }
        clock.advance(350ms);
        EXPECT_FALSE(expander.isExpanding());
        EXPECT_FALSE(desk.log.join(" ").contains("write")) << desk.log.join(" | ").toStdString();
    }
}

TEST_F(SnippetExpanderTest, TypedKeysAreNoKeywordUntilTheyHaveArrived)
{
    desk.snapshotFails = true;
    // The text ends in its own keyword. If the typed keys were matched when they come back, the
    // snippet would expand itself again and again.
    configure({ snippet(";a", "x;a") });
    keys.type(";a");
    clock.advance(30ms);
    // The listener hears the typed text back while the expansion is still under way.
    keys.type("x;a");
    // With the millisecond below it completes the 350 ms after typing, the same time an expansion
    // takes to end after a paste.
    clock.advance(349ms);
    EXPECT_TRUE(expander.isExpanding());
    clock.advance(1ms);
    EXPECT_FALSE(expander.isExpanding());
    EXPECT_EQ(desk.log.filter("type into").size(), 1);
}

TEST_F(SnippetExpanderTest, NothingIsTouchedWhileAnotherProgramHoldsTheKeyboard)
{
    keys.secureInput = true;
    keys.type(";date");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.isEmpty());
    EXPECT_FALSE(expander.isExpanding());

    // The keyword typed while the keyboard was held is not made up for later; it has to be typed
    // again in full.
    keys.secureInput = false;
    keys.type(";date");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.contains("paste"));
}

TEST_F(SnippetExpanderTest, WhatIsTypedIntoAPasswordFieldIsNeitherKeptNorFinishedElsewhere)
{
    keys.passwordFocused = true;
    keys.type(";date");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.isEmpty());
    EXPECT_TRUE(expander.matcher().buffer().isEmpty()) << "password characters stay out of the buffer";

    // Half a keyword in the password field, the rest in the next field: erasing five characters
    // there would take away text the user typed before.
    keys.type(";da");
    keys.passwordFocused = false;
    keys.type("te");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.isEmpty());

    keys.type(";date");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.contains("paste"));
}

TEST_F(SnippetExpanderTest, ConfigurationTickKeepsAHalfTypedKeywordUnlessTheSnippetsChanged)
{
    const QList<Snippet> snippets { snippet(";d", "D") };
    configure(snippets);
    keys.type(";");
    configure(snippets); // the two-second tick with nothing changed
    keys.type("d");
    clock.advance(30ms);
    EXPECT_TRUE(desk.log.contains("paste"));

    clock.advance(400ms);
    desk.log.clear();
    keys.type(";");
    // The changed list arrives between ";" and "d". The buffer is emptied with it, so "d" alone
    // completes nothing although ";d" is still in the list.
    configure(snippets + QList<Snippet> { snippet(";e", "E") });
    keys.type("d");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.isEmpty()) << "new keywords start from an empty buffer";
}

TEST_F(SnippetExpanderTest, ListensOnlyWhileSwitchedOnAndTrusted)
{
    EXPECT_TRUE(keys.opened);
    const QList<Snippet> snippets { snippet(";d", "D") };
    configure(snippets, false, true);
    EXPECT_FALSE(keys.opened);
    keys.type(";d");
    clock.advance(400ms);
    EXPECT_TRUE(desk.log.isEmpty());

    // Each condition is switched off alone, since either one has to close the listener.
    configure(snippets, true, false);
    EXPECT_FALSE(keys.opened);
    configure(snippets, true, true);
    EXPECT_TRUE(keys.opened);

    keys.available = false;
    // Stops first, so that start() really has to open the listener again and meets the refusal.
    expander.stop();
    EXPECT_FALSE(expander.start()) << "a desktop that cannot be watched is reported";
}

} // namespace
