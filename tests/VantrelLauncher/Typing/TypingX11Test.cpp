// Typing in another application with the running program: a snippet keyword typed into a text
// field becomes the snippet, and the user's clipboard and history stay as they were.

#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/Clipboard/ClipboardRecorder.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Snippets/SnippetRenderer.h"
#include "Platform/Input/PasswordFocus.h"
#include "Platform/Input/X11KeyListener.h"
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Typing/SnippetExpander.h"

#include "support/RunningAppTest.h"
#include "support/TestAccessibilityBus.h"

#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

// The window that owns the CLIPBOARD selection, or 0 if there is none or the request fails. Tests
// compare two results to see whether ownership moved. The reply is allocated by xcb with malloc,
// so it is released with std::free, which accepts null.
std::uint32_t clipboardOwner()
{
    xcb_connection_t* c = X11Connection::connection();
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, X11Connection::atom("CLIPBOARD")), nullptr);
    const std::uint32_t owner = reply ? reply->owner : 0;
    std::free(reply);
    return owner;
}

// Runs the program with three known snippets and puts the user's own back afterwards. SetUp only
// forwards to startProgram(), so a derived fixture can prepare the environment first and then
// start the program the same way.
class TypingX11Test : public RunningAppTest {
protected:
    void SetUp() override { startProgram(); }
    void startProgram()
    {
        // The preferences are one shared object that outlives the test, so the old snippets are
        // kept before they are replaced and set again in TearDown.
        saved = preferences().snippets();
        preferences().setSnippets({ Snippet { QUuid::createUuid(), "Today's date", ";date", "{date}" },
                                    Snippet { QUuid::createUuid(), "Caret", ";car", "({cursor})!" },
                                    Snippet { QUuid::createUuid(), "Greeting", ";gr", greeting } });
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(delegate->snippetExpander()->isRunning());
    }
    void TearDown() override
    {
        RunningAppTest::TearDown();
        if (owner) {
            owner->kill();
            owner->waitForFinished(1000);
        }
        preferences().setSnippets(saved);
    }
    static Preferences& preferences() { return Preferences::shared(); }
    // With characters the test server's layout lacks.
    static inline const QString greeting = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 Ana");

    void copyElsewhere(const QString& text)
    {
        // The process stays in a member until TearDown because an X11 selection lives only as long
        // as the client that owns it. The wait then makes sure the text can be read back before
        // the test goes on.
        owner = copyWithAnotherClient(text);
        ASSERT_TRUE(owner);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ClipboardAccess::text() == text; }, 5000));
    }
    QStringList history() const
    {
        QStringList texts;
        for (const ClipboardItem& item : delegate->clipboardStore()->items(QString(), 100))
            texts << item.text;
        return texts;
    }

    QList<Snippet> saved;
    std::unique_ptr<QProcess> owner;
};

TEST_F(TypingX11Test, KeywordTypedInAnotherWindowBecomesTheSnippetAndTheClipboardStays)
{
    copyElsewhere("the user's copy");
    // Rendered here instead of written out, so the expected text follows the current day and the
    // machine's locale.
    const QString today = SnippetRenderer::render("{date}", std::nullopt, QDateTime::currentDateTimeUtc(), QLocale::system()).text;
    ASSERT_TRUE(type("on ;date"));
    EXPECT_TRUE(window.waitForText("on " + today)) << window.text().toStdString();

    // The clipboard comes back once the expansion ends; the history holds none of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->snippetExpander()->isExpanding(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ClipboardAccess::text() == "the user's copy"; }, 2000));
    // Three polling intervals give the recorder time to notice anything the expansion left on the
    // clipboard; checked at once, the history could lack the date merely because nobody had looked
    // yet.
    QTest::qWait(3 * int(ClipboardRecorder::pollInterval.count()));
    EXPECT_FALSE(history().contains(today)) << history().join(" | ").toStdString();

    // The caret goes where the snippet's mark is: what is typed next lands inside.
    ASSERT_TRUE(type(" ;car"));
    ASSERT_TRUE(window.waitForText("on " + today + " ()!"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->snippetExpander()->isExpanding(); }, 2000));
    // Typed only once the expansion has ended, so the caret is in its final place. "({cursor})!"
    // shows as "()!" with the caret between the brackets, and the x makes it "(x)!".
    ASSERT_TRUE(type("x"));
    EXPECT_TRUE(window.waitForText("on " + today + " (x)!")) << window.text().toStdString();
}

// The user's clipboard held by another program that cannot be saved in time: larger than a
// snapshot keeps, or an owner that does not answer. The clipboard is never taken over; the
// snippet is typed instead.
TEST_F(TypingX11Test, AClipboardThatCannotBeSavedStaysAndTheSnippetIsTyped)
{
    const struct {
        const char* what;
        QByteArray content;
        bool answers;
    } cases[] = {
        { "55 MB clipboard", QByteArray(55'000'000, 'x'), true },
        { "owner that does not answer", "the user's copy", false },
    };
    // Both cases type into the same window, so the expected text grows: one " " plus greeting
    // after the first case, two after the second.
    QString expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t before = clipboardOwner();
        QProcess xclip;
        // With -quiet xclip stays in the foreground instead of forking, so the started process is
        // the one that owns the selection and can be stopped by its id.
        xclip.start(QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet") });
        ASSERT_TRUE(xclip.waitForStarted());
        xclip.write(c.content);
        // Pushes the content into the pipe until nothing is left or a write makes no progress for
        // five seconds. Closing the channel afterwards gives xclip the end of input it reads up to
        // before it takes the selection.
        while (xclip.bytesToWrite() > 0 && xclip.waitForBytesWritten(5000)) {
        }
        xclip.closeWriteChannel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardOwner() != before; }, 10000));
        const std::uint32_t owner = clipboardOwner();
        // A stopped process still owns the selection as far as the X server knows, but answers no
        // request for its content.
        if (!c.answers)
            ::kill(pid_t(xclip.processId()), SIGSTOP);
        const auto wake = qScopeGuard([&] {
            ::kill(pid_t(xclip.processId()), SIGCONT);
        });

        ASSERT_TRUE(type(" ;gr"));
        expected += " " + greeting;
        EXPECT_TRUE(window.waitForText(expected, 15000)) << window.text().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->snippetExpander()->isExpanding(); }, 5000));
        // Still the other program's own selection, with its content.
        EXPECT_EQ(clipboardOwner(), owner) << "the clipboard was taken over";
        EXPECT_EQ(xclip.state(), QProcess::Running);
        xclip.kill();
        xclip.waitForFinished();
    }
}

TEST_F(TypingX11Test, SwitchedOffKeywordsStayAsTyped)
{
    preferences().setSnippetExpansionEnabled(false);
    // No wait in between: the expander has to stop as the preference changes.
    EXPECT_FALSE(delegate->snippetExpander()->isRunning());
    ASSERT_TRUE(type(";date"));
    EXPECT_TRUE(window.waitForText(";date"));
    // An unwanted expansion would come after the keyword has appeared, so the text is checked
    // again half a second later.
    QTest::qWait(500);
    EXPECT_EQ(window.text(), ";date");
    // TearDown restores only the snippets, so this shared setting is switched back here.
    preferences().setSnippetExpansionEnabled(true);
}

// Password fields as the accessibility bus reports them, with a GTK password prompt (zenity)
// on an accessibility bus of the test's own.
class TypingPasswordX11Test : public TypingX11Test {
protected:
    // Does not call the base SetUp, which would start the program at once: the bus address has to
    // be in the environment before that.
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "needs dbus-daemon and at-spi2-core";
        qputenv("AT_SPI_BUS_ADDRESS", bus.address().toUtf8());
        startProgram();
    }
    void TearDown() override
    {
        if (prompt.state() != QProcess::NotRunning) {
            prompt.kill();
            prompt.waitForFinished(3000);
        }
        // The prompt is gone by now; the program goes down next, and the bus address is removed
        // last, so it holds for the program's whole run.
        TypingX11Test::TearDown();
        qunsetenv("AT_SPI_BUS_ADDRESS");
    }

    TestAccessibilityBus bus;
    QProcess prompt;
};

TEST_F(TypingPasswordX11Test, KeywordTypedIntoAPasswordFieldStaysAsTyped)
{
    auto* listener = dynamic_cast<X11KeyListener*>(delegate->keyListener());
    ASSERT_TRUE(listener && listener->passwordFocus());
    // Focus that moves before the listener is on the bus could go unnoticed, so the prompt is
    // started only after this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->passwordFocus()->isListening(); }, 10000));
    EXPECT_FALSE(listener->isSecureInput());

    prompt.start(QStringLiteral("zenity"), { QStringLiteral("--password"), QStringLiteral("--title=Vantrel test prompt") });
    ASSERT_TRUE(prompt.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener->isSecureInput(); }, 15000))
        << "the focused password field is never reported";
    // The bus reports the focused field and the X server the active window, independently of each
    // other. The keys go to the active window, so both are awaited before typing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() != window.window(); }, 5000));

    ASSERT_TRUE(type(";date"));
    // As long as an expansion's two delays plus 300 ms, so that a wrong expansion would reach the
    // field before Return closes the prompt.
    QTest::qWait(int(SnippetExpander::pasteDelay.count() + SnippetExpander::restoreDelay.count()) + 300);
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    ASSERT_TRUE(prompt.waitForFinished(5000));
    // zenity prints the entered password followed by a newline, which shows exactly what the
    // hidden field received.
    EXPECT_EQ(prompt.readAllStandardOutput().trimmed().toStdString(), ";date");

    // The prompt is gone with the focus in its field: typing elsewhere expands again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listener->isPasswordFocused(); }, 5000));
    ASSERT_TRUE(window.activate());
    const QString today = SnippetRenderer::render("{date}", std::nullopt, QDateTime::currentDateTimeUtc(), QLocale::system()).text;
    ASSERT_TRUE(type(";date"));
    EXPECT_TRUE(window.waitForText(today)) << window.text().toStdString();
}

} // namespace
