/*
 * Runs the paste code against a real X server, with helper windows, xterm and xclip playing the
 * applications around it. Most tests put something on the clipboard, let the paster send a chord
 * or type keys into the frontmost window, and then compare what that window received. Others check
 * what must stay as it was: another program's clipboard or PRIMARY selection, and the server's
 * keyboard map. Pasting and typing report through a callback, so the tests keep the event loop
 * running until it has fired or a time limit passes. The tracker has to be refreshed before a
 * target is chosen, which the fixture's helper does.
 */
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Paste/Paster.h"
#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include "support/TempHome.h"
#include "support/TestWindowProcess.h"
#include "support/X11Selections.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The clipboard as the paste flows save it, waited for.
ClipboardSnapshot snapshotNow(QClipboard::Mode mode = QClipboard::Clipboard)
{
    // The result lives in shared storage because the callback may still fire after the wait has
    // given up and this function has returned. A timeout counts as a test failure and yields a
    // failed snapshot, which is not the same as an empty one.
    auto saved = std::make_shared<std::optional<ClipboardSnapshot>>();
    Paster::snapshot(mode, nullptr, [saved](ClipboardSnapshot snapshot) { *saved = std::move(snapshot); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved->has_value(); }, 10000));
    return saved->value_or(ClipboardSnapshot::failure());
}

// The keyboard map as the server has it, core and XKB.
std::pair<QByteArray, QByteArray> keyboardMap()
{
    xcb_connection_t* c = X11Connection::connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends of the keycode range are included, hence the 1: a range of 8 to 255 has 248 codes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    QByteArray core;
    if (reply) {
        // The length is counted in keysyms, so it is multiplied by their size to copy every byte.
        // The bytes are only compared with another reading, never interpreted.
        core = QByteArray(reinterpret_cast<const char*>(xcb_get_keyboard_mapping_keysyms(reply)),
                          xcb_get_keyboard_mapping_keysyms_length(reply) * int(sizeof(xcb_keysym_t)));
        std::free(reply);
    }
    QByteArray xkb;
    // The XKB extension has to be set up on this connection before the device id and keymap can be
    // asked for.
    xkb_x11_setup_xkb_extension(c, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Without a keymap the text stays empty. The caller insists that both parts of its first
    // reading are filled, since two failed readings would otherwise compare as equal.
    if (xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, c, xkb_x11_get_core_keyboard_device_id(c),
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS)) {
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        xkb = text;
        std::free(text);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return { core, xkb };
}

// Returns the X id of the owning window, or 0 when nobody owns the selection or no reply came.
std::uint32_t selectionOwner(const char* selection)
{
    xcb_connection_t* c = X11Connection::connection();
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, X11Connection::atom(selection)), nullptr);
    const std::uint32_t owner = reply ? reply->owner : 0;
    std::free(reply);
    return owner;
}

class PasterX11Test : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        installX11Selections();
        WindowTracker::setShared(&tracker);
    }
    void TearDown() override
    {
        // Two tests hold these keys down on the server. Letting them go here keeps a test that
        // stopped halfway from leaving them pressed for the next one.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("super") });
        WindowTracker::setShared(nullptr);
    }
    std::optional<RunningApplication> frontmost()
    {
        // The windows have changed since the last look, so the tracker is brought up to date
        // before it is asked.
        tracker.refresh();
        return tracker.frontmostApplication();
    }
    // Another client puts text on the clipboard or PRIMARY, as a user's application would, and
    // holds it until `owner` is killed.
    static void ownElsewhere(QClipboard::Mode mode, const QString& text, QProcess& owner)
    {
        const QString selection = mode == QClipboard::Selection ? QStringLiteral("primary") : QStringLiteral("clipboard");
        // With -quiet xclip stays in the foreground, so the process started here is the one that
        // owns the selection, and stopping or killing it acts on the owner.
        owner.start(QStringLiteral("xclip"), { QStringLiteral("-selection"), selection, QStringLiteral("-quiet") });
        ASSERT_TRUE(owner.waitForStarted());
        owner.write(text.toUtf8());
        // xclip reads its input to the end before it offers the text, so the channel has to be
        // closed.
        owner.closeWriteChannel();
        // Returns only once this process can read the text. A failed assertion leaves just this
        // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text(mode) == text; }, 5000));
    }

    X11WindowTracker tracker;
};

TEST_F(PasterX11Test, SnapshotAndRestoreGiveBackAnotherApplicationsClipboard)
{
    QProcess owner;
    ASSERT_NO_FATAL_FAILURE(ownElsewhere(QClipboard::Clipboard, QStringLiteral("the user's text"), owner));
    const ClipboardSnapshot saved = snapshotNow();
    ASSERT_FALSE(saved.failed());
    ASSERT_FALSE(saved.isEmpty());

    // Takes the clipboard from xclip, so the text that comes back later can only come from the
    // snapshot.
    Paster::writeText(QStringLiteral("ours"));
    EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("ours"));
    ASSERT_TRUE(Paster::restore(saved));
    EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("the user's text"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // Restored content still carries the marker of our own writes, although the text is the
    // user's.
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(ClipboardAccess::ownWriteType)));
    owner.kill();
    owner.waitForFinished();
}

TEST_F(PasterX11Test, FailedSnapshotNeverClearsTheClipboard)
{
    // A clipboard owner that never answers (a hung application): the snapshot cannot be read.
    xcb_connection_t* hung = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(hung));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(hung)).data->root;
    const xcb_window_t window = xcb_generate_id(hung);
    // Owning a selection takes a window but not a visible one: this one is 1 by 1, input-only and
    // never mapped.
    xcb_create_window(hung, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // The 9 is the length of the name, which xcb does not work out itself.
    auto* atomReply = xcb_intern_atom_reply(hung, xcb_intern_atom(hung, false, 9, "CLIPBOARD"), nullptr);
    xcb_set_selection_owner(hung, window, atomReply->atom, XCB_CURRENT_TIME);
    std::free(atomReply);
    // xcb queues requests, so without the flush the server might not hear of the new owner before
    // the wait.
    xcb_flush(hung);
    QTest::qWait(200);

    // Nobody reads events on the second connection, so a request for the contents gets no answer.
    // The snapshot has to give up by itself within the helper's ten seconds.
    const ClipboardSnapshot saved = snapshotNow();
    EXPECT_TRUE(saved.failed());
    EXPECT_FALSE(Paster::restore(saved));
    // Still the hung client's clipboard: restoring did not take it over with nothing.
    auto* owner = xcb_get_selection_owner_reply(
        X11Connection::connection(), xcb_get_selection_owner(X11Connection::connection(), X11Connection::atom("CLIPBOARD")), nullptr);
    ASSERT_TRUE(owner);
    // Comparing window ids shows that ownership did not change at all, which reading the text
    // could not show with an owner that never answers.
    EXPECT_EQ(owner->owner, window);
    std::free(owner);
    xcb_disconnect(hung);
}

TEST_F(PasterX11Test, EmptyClipboardRestoresToOnlyTheMarker)
{
    QGuiApplication::clipboard()->clear();
    QTest::qWait(100);
    // Empty is a valid state to save, unlike the unreadable clipboard in the test before, so
    // restoring it succeeds.
    const ClipboardSnapshot saved = snapshotNow();
    ASSERT_FALSE(saved.failed());
    ASSERT_TRUE(Paster::restore(saved));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The whole list is compared, so a leftover text format would fail the test.
    EXPECT_EQ(data->formats(), QStringList { QString::fromLatin1(ClipboardAccess::ownWriteType) });
}

TEST_F(PasterX11Test, PasteLandsInThePreviousWindowWithItsChord)
{
    const struct {
        QStringList arguments;
        const char* what;
    } cases[] = {
        { {}, "ordinary window (Ctrl+V)" },
        { { QStringLiteral("--class"), QStringLiteral("xterm") }, "terminal (Shift+Insert from PRIMARY)" },
    };
    for (const auto& c : cases) {
        // The window class is the only difference between the two targets, and it decides which
        // chord is sent.
        TestWindowProcess target(c.arguments);
        ASSERT_TRUE(target.start()) << c.what;
        const auto app = frontmost();
        ASSERT_TRUE(app) << c.what;
        EXPECT_EQ(app->window, target.window());

        // The text goes to the clipboard first; the paste call itself is given only the target.
        Paster::writeText(QStringLiteral("pasted text"));
        bool sent = false;
        bool finished = false;
        Paster::paste(app, nullptr, [&](bool s) {
            sent = s;
            finished = true;
        });
        EXPECT_TRUE(target.waitForText(QStringLiteral("pasted text"))) << c.what << ": got " << target.text().toStdString();
        // No further wait is made: once the text has landed, the callback must already have
        // reported success.
        EXPECT_TRUE(finished && sent) << c.what;
    }
}

// xterm has no key for pasting the clipboard; Shift+Insert pastes its PRIMARY selection.
TEST_F(PasterX11Test, PasteIntoXtermTypesTheTextAndGivesPrimaryBack)
{
    TempHome home;
    const QString received = home.path() + QStringLiteral("/received");
    QProcess primaryOwner;
    ASSERT_NO_FATAL_FAILURE(ownElsewhere(QClipboard::Selection, QStringLiteral("the user's selection"), primaryOwner));

    QProcess terminal;
    // The shell reads one line and writes it to $0, the path passed after the script. An empty IFS
    // and -r keep blanks and backslashes, and printf adds no newline, so the file holds exactly
    // what was pasted.
    terminal.start(QStringLiteral("xterm"), { QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                              QStringLiteral("IFS= read -r line; printf %s \"$line\" > \"$0\""), received });
    ASSERT_TRUE(terminal.waitForStarted());
    std::optional<RunningApplication> app;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        app = frontmost();
        return app && app->windowClass == "XTerm";
    }, 10000));
    ASSERT_TRUE(app->isTerminalEmulator());

    Paster::writeText(QStringLiteral("echo pasted"));
    std::optional<bool> sent;
    Paster::paste(app, nullptr, [&](bool s) { sent = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 5000));
    EXPECT_TRUE(*sent);
    // The callback tells that the keys were sent, not that xterm has fetched the selection. The
    // pause lets the text arrive before Return ends the line.
    QTest::qWait(300);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_TRUE(terminal.waitForFinished(5000));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "echo pasted");

    // PRIMARY is given back; the clipboard keeps what was pasted.
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == "the user's selection"; },
                                int(std::chrono::milliseconds(Paster::terminalPasteHold).count()) + 3000));
    EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("echo pasted"));
    primaryOwner.kill();
    primaryOwner.waitForFinished();
}

// The user's PRIMARY held by a program that does not answer: it cannot be saved, so it is not
// borrowed for the terminal's paste; the text is typed instead, or for a long one nothing is sent.
TEST_F(PasterX11Test, PasteIntoATerminalLeavesAPrimaryThatCannotBeSavedAlone)
{
    const struct {
        QString text;
        bool typed;
    } cases[] = {
        { QStringLiteral("short text"), true },
        { QString(Paster::typedTextLimit + 1, u'x'), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        QProcess primaryOwner;
        ASSERT_NO_FATAL_FAILURE(ownElsewhere(QClipboard::Selection, QStringLiteral("the user's selection"), primaryOwner));
        // Noted before the owner is frozen, so that the check at the end can tell whether anyone
        // took the selection in between.
        const std::uint32_t owner = selectionOwner("PRIMARY");
        ::kill(pid_t(primaryOwner.processId()), SIGSTOP);
        // Wakes the frozen owner even when an assertion leaves the loop early. It is declared
        // after the process object, so it runs before that one is destroyed.
        const auto wake = qScopeGuard([&] { ::kill(pid_t(primaryOwner.processId()), SIGCONT); });

        TestWindowProcess target({ QStringLiteral("--class"), QStringLiteral("xterm") });
        ASSERT_TRUE(target.start());
        ASSERT_TRUE(target.activate());
        const auto app = frontmost();
        ASSERT_TRUE(app && app->isTerminalEmulator());
        Paster::writeText(c.text);
        std::optional<bool> sent;
        Paster::paste(app, nullptr, [&](bool s) { sent = s; });
        // Allows for the attempt to save PRIMARY, which has to run out of time on the silent owner
        // before the text is typed or given up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 15000));
        // A text one character over the limit is neither pasted nor typed, and the callback says
        // so with false.
        EXPECT_EQ(*sent, c.typed);
        if (c.typed)
            EXPECT_TRUE(target.waitForText(c.text)) << "got " << target.text().toStdString();
        else
            EXPECT_TRUE(target.text().isEmpty());

        EXPECT_EQ(selectionOwner("PRIMARY"), owner) << "PRIMARY was taken over";
        // SIGKILL also ends a stopped process, so it need not be woken first.
        primaryOwner.kill();
        primaryOwner.waitForFinished();
    }
}

TEST_F(PasterX11Test, PasteWaitsUntilTheShortcutsModifiersAreReleased)
{
    TestWindowProcess target;
    ASSERT_TRUE(target.start());
    Paster::writeText(QStringLiteral("after release"));
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("alt") }));
    bool finished = false;
    // The call returns at once and the paste stays pending while Alt is down; half a second later
    // neither the callback nor any text may have come.
    Paster::paste(frontmost(), nullptr, [&](bool) { finished = true; });
    QTest::qWait(500);
    // With Alt still down, Ctrl+V would arrive as Ctrl+Alt+V.
    EXPECT_FALSE(finished);
    EXPECT_TRUE(target.text().isEmpty());
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("alt") }));
    // Releasing the key is all it takes: the pending paste goes out without a second call.
    EXPECT_TRUE(target.waitForText(QStringLiteral("after release")));
}

TEST_F(PasterX11Test, ModifiersHeldPastTheLimitSkipThePaste)
{
    TestWindowProcess target;
    ASSERT_TRUE(target.start());
    Paster::writeText(QStringLiteral("never"));
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("super") }));
    std::optional<bool> sent;
    Paster::paste(frontmost(), nullptr, [&](bool s) { sent = s; });
    // With the key still held, the wait for its release has to end by itself with false, within
    // five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 5000));
    EXPECT_FALSE(*sent);
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("super") }));
    // Gives a paste that was merely postponed time to show up after the release; a skipped one
    // leaves the window empty.
    QTest::qWait(300);
    EXPECT_TRUE(target.text().isEmpty());
}

TEST_F(PasterX11Test, SendKeyTypesTheKeyPositionCountTimesWithItsFlags)
{
    // Position 0 types "a", or "A" with the shift flag, and 49 types a space. A count of 0 must
    // send nothing.
    const struct {
        std::uint16_t keyCode;
        std::uint64_t flags;
        int count;
        QString typed;
    } cases[] = {
        { 0, 0, 3, QStringLiteral("aaa") },
        { 0, Paster::EventFlags::shift, 2, QStringLiteral("AA") },
        { 49, 0, 1, QStringLiteral(" ") },
        { 0, 0, 0, QString() },
    };
    for (const auto& c : cases) {
        TestWindowProcess target({ QStringLiteral("--text"), QStringLiteral("x") });
        ASSERT_TRUE(target.start());
        Paster::sendKey(c.keyCode, c.flags, c.count);
        // The caret starts before the window's "x"; a marker "x" typed afterwards shows that an
        // empty case typed nothing.
        Paster::sendKey(7, 0, 1);
        // The first case reads "aaa", then the marker, then the window's own letter: "aaaxx". The
        // case with count 0 leaves just "xx".
        EXPECT_TRUE(target.waitForText(c.typed + QStringLiteral("xx")))
            << c.keyCode << " got " << target.text().toStdString();
    }
}

TEST_F(PasterX11Test, ImageThatCannotBeLoadedLeavesTheClipboard)
{
    TempHome home;
    Paster::writeText(QStringLiteral("kept"));
    EXPECT_FALSE(Paster::writeImage(home.path() + QStringLiteral("/missing.png")));
    // A failed load must be noticed before the clipboard is touched, so the earlier text is still
    // there.
    EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("kept"));

    const QString png = home.path() + QStringLiteral("/red.png");
    // Unequal sides make the size check below tell this picture from a turned one.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    EXPECT_TRUE(Paster::writeImage(png));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));

    Paster::writeFile(png);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The file is offered as a URL, not as its picture, and carries the same marker as our other
    // writes.
    EXPECT_EQ(data->urls(), QList<QUrl> { QUrl::fromLocalFile(png) });
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(ClipboardAccess::ownWriteType)));
}

TEST_F(PasterX11Test, OnlyShortTextOfTypeableCharactersIsTyped)
{
    // A text has to pass on length, on control characters and on spare keys. The emoji case is
    // limit + 1 UTF-16 units long but exactly the limit in characters, so it passes. Line breaks
    // and tabs have keys; the bell and escape characters are refused.
    const struct {
        QString text;
        bool typeable;
    } cases[] = {
        { QString(Paster::typedTextLimit, u'x'), true },
        { QString(Paster::typedTextLimit + 1, u'x'), false },
        // Counted in characters: a character outside the basic plane is one.
        { QString(Paster::typedTextLimit - 1, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80"), true },
        { QStringLiteral("line\r\nbreaks\tand tabs"), true },
        { QStringLiteral("bell\a"), false },
        { QStringLiteral("escape\x1b[2J"), false },
        // More different characters missing from the layout than the keyboard has spare keys.
        { [] {
              // Builds 200 different characters in a row, so none can share a key with another.
              QString text;
              for (char32_t c = U'\u4E00'; c < U'\u4E00' + 200; ++c)
                  text += QString::fromUcs4(&c, 1);
              return text;
          }(),
          false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paster::canType(c.text), c.typeable) << c.text.left(40).toStdString();
}

// The keys go to the window one by one; what the layout lacks comes from a spare key mapped for
// the moment, and the keyboard map ends as it began.
TEST_F(PasterX11Test, TypedTextArrivesAsItIsAndTheKeyboardMapStaysAsItWas)
{
    const auto before = keyboardMap();
    ASSERT_FALSE(before.first.isEmpty());
    ASSERT_FALSE(before.second.isEmpty());
    // The last text has twelve different Greek letters and repeats two of them at the end, so a
    // letter is needed again after others have been given keys.
    const struct {
        QString text;
        bool capsLock;
    } cases[] = {
        { QStringLiteral("Plain {\"ASCII\"} & 1+1=2; ~`|<>?"), false },
        { QStringLiteral("Mixed Case under Caps Lock"), true },
        { QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 5 \xE2\x82\xAC, na\xC3\xAFve\nsecond line\there"), false },
        // Several characters missing from the layout, each on a spare key of its own.
        { QString::fromUtf8("\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8\xCE\xB9 "
                            "\xCE\x91\xCE\x92\xCE\x93 \xCE\xB1\xCE\x91"),
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TestWindowProcess target;
        ASSERT_TRUE(target.start());
        ASSERT_TRUE(target.activate());
        // The text must arrive with its case as written although the lock would swap it.
        if (c.capsLock) {
            ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Caps_Lock") }));
        }
        std::optional<bool> typed;
        Paster::typeInto(frontmost(), c.text, nullptr, [&](bool t) { typed = t; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return typed.has_value(); }, 20000));
        EXPECT_TRUE(*typed);
        EXPECT_TRUE(target.waitForText(c.text)) << "got " << target.text().toStdString();
        // The lock is a toggle, so a second press turns it off again before the next case.
        if (c.capsLock) {
            ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Caps_Lock") }));
        }
        // Read after the callback and the arrival of the text, when borrowed keys must have been
        // given back. Checking in every round shows which text left a change behind.
        const auto after = keyboardMap();
        EXPECT_EQ(after.first, before.first) << "core keyboard map";
        EXPECT_EQ(after.second, before.second) << "XKB keyboard map";
    }
}

// xterm reads typed keys like any others; the clipboard and PRIMARY are not touched.
TEST_F(PasterX11Test, TypingIntoXtermLeavesTheSelectionsAlone)
{
    TempHome home;
    const QString received = home.path() + QStringLiteral("/received");
    QProcess clipboardOwner;
    ASSERT_NO_FATAL_FAILURE(ownElsewhere(QClipboard::Clipboard, QStringLiteral("the user's copy"), clipboardOwner));
    QProcess terminal;
    terminal.start(QStringLiteral("xterm"), { QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                              QStringLiteral("IFS= read -r line; printf %s \"$line\" > \"$0\""), received });
    ASSERT_TRUE(terminal.waitForStarted());
    std::optional<RunningApplication> app;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        app = frontmost();
        return app && app->windowClass == "XTerm";
    }, 10000));

    std::optional<bool> typed;
    // The newline at the end is typed as well and finishes the shell's read, so no separate Return
    // is sent. The quotes and the tilde are plain input to read, so they show whether each key
    // arrived as it is.
    Paster::typeInto(app, QStringLiteral("echo 'typed' \"here\" ~/x\n"), nullptr, [&](bool t) { typed = t; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed.has_value(); }, 10000));
    EXPECT_TRUE(*typed);
    EXPECT_TRUE(terminal.waitForFinished(5000));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The shell's read drops the line end, so the file has the text without it.
    EXPECT_EQ(file.readAll(), "echo 'typed' \"here\" ~/x");
    // The other program's text is still on the clipboard, so the typing did not go through it.
    EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("the user's copy"));
    clipboardOwner.kill();
    clipboardOwner.waitForFinished();
}

} // namespace
