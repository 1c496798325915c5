/*
 * Drives the launcher's delegate inside the test process, with real key presses and pointer moves
 * sent through the X server, and reads the outcome from its model, panel, note and menus. The base
 * fixture supplies the delegate, the launcher and an ordinary window to come from and go back to;
 * the fixture here adds a tray. Input arrives as events some time after it is sent, so most checks
 * poll with a time limit. Where a test needs another program, it opens a second xcb connection and
 * acts as one, holding keys or claiming a selection.
 */
#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Windows/WindowLayout.h"
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Paste/Paster.h"
#include "Platform/Windows/WindowManager.h"
#include "Platform/Windows/WindowTracker.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Launcher/LauncherController.h"
#include "VantrelLauncher/Note/NoteController.h"
#include "VantrelLauncher/Shell/StatusMenu.h"

#include "support/RunningAppTest.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

class AppDelegateX11Test : public RunningAppTest {
protected:
    // The base class is torn down first, so the tray is still running while that happens. Tests
    // that never started the tray come through here too: killing a QProcess that is not running
    // does nothing, and the wait returns at once.
    void TearDown() override
    {
        RunningAppTest::TearDown();
        trayer.kill();
        trayer.waitForFinished();
    }

    // A tray on the top edge, and the icon put into it.
    bool startTray()
    {
        trayer.start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                 QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request") });
        // waitForStarted() only tells that the process was launched. The tray announces itself to
        // the X server a little later, so that is polled for up to 5 s.
        if (!trayer.waitForStarted() || !QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000))
            return false;
        delegate->configureStatusItem();
        return true;
    }

    QProcess trayer;
};

TEST_F(AppDelegateX11Test, LauncherShortcutShowsThePanelUnderThePointerWithTheField)
{
    // The pointer is placed first because the expected position is worked out from the screen that
    // holds it.
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("400") }));
    ASSERT_FALSE(launcher().isVisible());
    ASSERT_TRUE(press("alt+space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000));
    const QRect usable = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    // The expected value comes from the same placement() function, so this checks that the panel
    // was put where that function says, not the numbers it yields.
    EXPECT_EQ(launcher().panel()->position(), LauncherController::placement(usable, launcher().panel()->size()));
    ASSERT_TRUE(launcher().model()->previousApp());
    // The window that was active before the panel opened has to be remembered; pasting from the
    // panel uses it as the target.
    EXPECT_EQ(launcher().model()->previousApp()->window, window.window());

    // Pressed again, the shortcut keeps the panel and gives the field the keyboard back.
    QTest::qWait(350);
    ASSERT_TRUE(press("alt+space"));
    // A fixed wait, not a poll: the panel has the keyboard before this press too, so a poll would
    // succeed at once and miss a panel that closes a moment later.
    QTest::qWait(300);
    EXPECT_TRUE(panelHasKeyboard());

    // Going back to the other window sends the panel away.
    ASSERT_TRUE(window.activate());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher().isVisible(); }, 3000));
}

TEST_F(AppDelegateX11Test, ClipboardAndNoteShortcutsDoTheirJobsOncePerPress)
{
    ASSERT_TRUE(press("super+shift+v"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000));
    EXPECT_EQ(launcher().model()->mode(), LauncherMode::clipboard());

    // Two presses 0.1 s apart toggle the note once: it shows and stays.
    QTest::qWait(350);
    // If both presses counted, the second would hide the note again. xdotool puts the 100 ms
    // between the keys itself, which is steadier than starting it twice.
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                          QStringLiteral("alt+shift+n"), QStringLiteral("alt+shift+n") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->note()->isVisible(); }, 3000));
    // Leaves time for a late second toggle to take effect before the note is checked again.
    QTest::qWait(300);
    EXPECT_TRUE(delegate->note()->isVisible());
    // Adds to the wait above, so the next press comes at least 400 ms after the note was seen and
    // counts as a new one.
    QTest::qWait(100);
    ASSERT_TRUE(press("alt+shift+n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->note()->isVisible(); }, 3000));
}

TEST_F(AppDelegateX11Test, AIShortcutReadsTheSelectionOfTheWindowInFront)
{
    // The blanks around the text and the line break at its end are deliberate: the selection is
    // expected back as "fix this sentence", with the inner spaces kept and the outer ones gone.
    TestWindowProcess selecting({ QStringLiteral("--text"), QStringLiteral("  fix this sentence \n"), QStringLiteral("--select"),
                                  QStringLiteral("--primary") });
    ASSERT_TRUE(selecting.start());
    // The spy is connected before the keys are pressed, so the signal cannot slip by between the
    // press and the wait.
    QSignalSpy read(delegate.get(), &AppDelegate::selectionRead);
    ASSERT_TRUE(press("alt+shift+space"));
    ASSERT_TRUE(read.wait(3000));
    EXPECT_EQ(read.first().first().toString(), QStringLiteral("fix this sentence"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher().isVisible(); }, 3000));
    EXPECT_EQ(launcher().model()->mode(), LauncherMode::aiSelection(QStringLiteral("fix this sentence")));
    ASSERT_TRUE(launcher().model()->previousApp());
    // The remembered window must be the one holding the selection, which was opened last, and not
    // the fixture's own window.
    EXPECT_EQ(launcher().model()->previousApp()->window, selecting.window());
}

TEST_F(AppDelegateX11Test, EachWindowHotKeyMovesTheActiveWindowToItsLayout)
{
    const struct {
        const char* keys;
        WindowLayout layout;
    } cases[] = {
        { "ctrl+alt+Left", WindowLayout::leftHalf },   { "ctrl+alt+Right", WindowLayout::rightHalf },
        { "ctrl+alt+Up", WindowLayout::topHalf },       { "ctrl+alt+Down", WindowLayout::bottomHalf },
        { "ctrl+alt+Return", WindowLayout::maximize },  { "ctrl+alt+c", WindowLayout::center },
        { "ctrl+alt+d", WindowLayout::leftThird },      { "ctrl+alt+f", WindowLayout::centerThird },
        { "ctrl+alt+g", WindowLayout::rightThird },     { "ctrl+alt+e", WindowLayout::leftTwoThirds },
        { "ctrl+alt+t", WindowLayout::rightTwoThirds },
    };
    const QRectF usable = QGuiApplication::primaryScreen()->availableGeometry();
    // Start from a small window so "center" shows it keeps its size.
    ASSERT_TRUE(xdotool({ QStringLiteral("windowsize"), QString::number(window.window()), QStringLiteral("500"),
                          QStringLiteral("300") }));
    // Gives the window manager time to apply the new size before the first frame is read.
    QTest::qWait(200);
    for (const auto& c : cases) {
        // Each case starts from the frame the one before it left behind, so the current frame is
        // read anew and handed to the layout. It must be read before the press, since the press
        // changes it.
        const auto before = X11Connection::frameGeometry(window.window());
        ASSERT_TRUE(before);
        const QRect expected = WindowManager::integral(c.layout.frame(usable, QRectF(*before), 0));
        ASSERT_TRUE(press(c.keys));
        // The window manager moves the window in its own time, so the frame is read again until it
        // matches. A read that yields nothing does not equal the expected rectangle and only leads
        // to another try.
        EXPECT_TRUE(QTest::qWaitFor([&] { return X11Connection::frameGeometry(window.window()) == expected; }, 3000))
            << c.keys;
    }
}

TEST_F(AppDelegateX11Test, PasteFromThePanelLandsInTheWindowTheUserCameFrom)
{
    ASSERT_TRUE(press("alt+space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000));
    // What "close and paste" does: put the row's text on the clipboard, hide, paste back.
    Paster::writeText(QStringLiteral("from the launcher"));
    launcher().hide(QStringLiteral("closed"));
    // The target is read from the model after the panel was hidden, so hide() has to leave
    // previousApp() in place. Hiding comes first because the keyboard must go back to the other
    // window for the text to land there.
    Paster::paste(launcher().model()->previousApp());
    EXPECT_TRUE(window.waitForText(QStringLiteral("from the launcher")));
}

TEST_F(AppDelegateX11Test, ASettingThatCouldNotBeSavedIsShownInTheOpenPanel)
{
    launcher().show(LauncherMode::root());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher().isVisible(); }, 3000));
    const QString failure = QStringLiteral("Couldn't save snippets.json: No space left on device");
    // Emitting the signal stands in for a real failed write. The toast is read on the next line
    // with no wait, so the message has to reach the model during the emit.
    emit Preferences::shared().saveFailed(failure);
    EXPECT_EQ(delegate->launcherModel()->toast(), failure);
    launcher().hide(QStringLiteral("done"));
}

TEST_F(AppDelegateX11Test, TrayMenuListsItsEntriesWhenATrayRuns)
{
    ASSERT_TRUE(startTray());
    ASSERT_TRUE(delegate->statusMenu()->icon());
    EXPECT_TRUE(delegate->statusMenu()->icon()->isVisible());
    QStringList titles;
    // Separators are written as "-", so the comparison covers where the dividing line sits as well
    // as the texts and their order.
    for (QAction* action : delegate->statusMenu()->menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Open Vantrel    Alt+Space"),
                                     QStringLiteral("Clipboard History    Super+Shift+V"), QStringLiteral("AI Chat"),
                                     QStringLiteral("Floating Note    Alt+Shift+N"), QStringLiteral("-"),
                                     QStringLiteral("Settings…"), QStringLiteral("Quit Vantrel") }));
}

// Another program (a window manager's own bindings, say) holds Control+Alt+Left and Alt+Space.
TEST_F(AppDelegateX11Test, ShortcutsHeldByAnotherProgramShowAsUnavailable)
{
    // The delegate has to go first. The X server lets one client hold a given key and modifier
    // pair on a window, so shortcuts it still held would make the grabs below fail.
    delegate.reset();
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    const struct {
        xcb_keysym_t keysym;
        std::uint16_t modifiers;
    } held[] = { { 0xff51 /* Left */, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 }, { 0x20 /* space */, XCB_MOD_MASK_1 } };
    for (const auto& key : held) {
        // One keysym may sit on several keycodes. The list ends with a zero, so a zero in first
        // place means that no key produces it. The caller owns the array and frees it.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, key.keysym);
        ASSERT_TRUE(codes && codes[0]);
        // Grabbed on the root window, so the key is held whichever window has the keyboard. Only
        // this exact set of modifiers is taken.
        xcb_grab_key(other, 1, root, key.modifiers, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    // xcb buffers requests, and the server handles those of one connection in order. Waiting for
    // this reply sends the grabs and proves they were handled; the reply itself is not used.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr)); // the grabs are in place

    markOnboardingFinished();
    delegate = std::make_unique<AppDelegate>(AppDelegate::Options { true });
    ASSERT_TRUE(delegate->start());
    LauncherModel& model = *delegate->launcherModel();
    // Finds a row by its id and returns its hint. A row without a hint gives an empty string and a
    // missing row gives "(no row)", so a failed check tells the two apart.
    const auto accessory = [&](const QString& query, const QString& id) {
        model.setQuery(query);
        for (const ResultItem& item : model.allItems())
            if (item.id == id)
                return item.accessory.value_or(QString());
        return QStringLiteral("(no row)");
    };
    EXPECT_EQ(accessory("left half", "window.leftHalf"), *WindowLayout(WindowLayout::leftHalf).defaultShortcutHint() + " — Taken by another program");
    // Control+Alt+Right was not grabbed, so this row keeps its plain hint. It shows that the note
    // is added per shortcut and not to all of them once one fails.
    EXPECT_EQ(accessory("right half", "window.rightHalf"), *WindowLayout(WindowLayout::rightHalf).defaultShortcutHint());
    model.setQuery(QString());

    ASSERT_TRUE(delegate->statusMenu()->menu());
    QStringList titles;
    for (QAction* action : delegate->statusMenu()->menu()->actions())
        titles << action->text();
    // value() gives an empty string for an index past the end, so a menu that is too short fails
    // the check instead of crashing the test.
    EXPECT_EQ(titles.value(0), QStringLiteral("Open Vantrel    Alt+Space — Taken by another program"));
    EXPECT_EQ(titles.value(1), QStringLiteral("Clipboard History    Super+Shift+V"));
    xcb_disconnect(other);
}

TEST_F(AppDelegateX11Test, OneClickOnTheTrayIconOpensItsMenuAlsoOverThePanel)
{
    ASSERT_TRUE(startTray());
    QSystemTrayIcon* icon = delegate->statusMenu()->icon();
    ASSERT_TRUE(icon);
    // The icon has no usable position until the tray has taken it in and laid it out, and the
    // clicks below need its centre.
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon->geometry().isValid() && icon->geometry().width() > 0; }, 5000));
    QTest::qWait(300);
    const QPoint centre = icon->geometry().center();

    // Right clicks go through the X server. The test session's openbox takes left presses on the
    // tray itself, so a left click is given as the activation the icon reports for it.
    const struct {
        const char* button;
        bool panelOpen;
    } cases[] = { { "3", true }, { "3", false }, { "1", true }, { "1", false } };
    // Both buttons run with and without the open panel. Each pass ends with the menu closed and
    // the ordinary window active again, which the next pass relies on when it opens the panel.
    for (const auto& c : cases) {
        const std::string what = std::string("button ") + c.button + (c.panelOpen ? " over the panel" : "");
        if (c.panelOpen) {
            ASSERT_TRUE(press("alt+space")) << what;
            ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000)) << what;
        }
        ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()) }));
        if (QByteArray(c.button) == "1")
            emit icon->activated(QSystemTrayIcon::Trigger);
        else
            ASSERT_TRUE(xdotool({ QStringLiteral("click"), QString::fromLatin1(c.button) }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->statusMenu()->menu()->isVisible(); }, 3000)) << what;
        // The menu stays: it is not taken along by the panel going.
        QTest::qWait(500);
        // Checked a second time after half a second, because a menu that opens and is then closed
        // along with the panel would pass the first check.
        EXPECT_TRUE(delegate->statusMenu()->menu()->isVisible()) << what;
        EXPECT_FALSE(launcher().isVisible()) << what;
        ASSERT_TRUE(press("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->statusMenu()->menu()->isVisible(); }, 3000)) << what;
        ASSERT_TRUE(window.activate());
    }
}

// Xvfb runs no compositor: transparent corners would show black unless the window is cut to the card.
TEST_F(AppDelegateX11Test, PanelIsShapedToItsRoundedCardOnlyWithoutACompositor)
{
    xcb_connection_t* c = X11Connection::connection();
    // Asks the server for the window's bounding region, a list of rectangles, and tells whether
    // one of them holds the point. For a window without a shape the server reports one rectangle
    // covering it all, so corners count as inside. A failed request gives false.
    const auto shapeContains = [&](QPoint point) {
        const auto window = xcb_window_t(launcher().panel()->winId());
        xcb_shape_get_rectangles_reply_t* reply
            = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
        bool inside = false;
        if (reply) {
            const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                inside = inside || QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).contains(point);
        }
        std::free(reply);
        return inside;
    };
    const auto openPanel = [&] {
        return press("alt+space") && QTest::qWaitFor([&] { return panelHasKeyboard(); }, 3000);
    };
    ASSERT_TRUE(openPanel());
    // Shape rectangles are in device pixels while Qt sizes are in logical ones. At a ratio of 2, a
    // 700 by 460 panel is 1400 by 920 here.
    const QSize size = launcher().panel()->size() * launcher().panel()->devicePixelRatio();
    const int w = size.width(), h = size.height();
    // The last pixel is at w - 1 and h - 1. The extra point (3, 3) shows that the cut is deeper
    // than the outermost pixel.
    for (const QPoint corner : { QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(3, 3) })
        EXPECT_FALSE(shapeContains(corner)) << corner.x() << "," << corner.y();
    // The middle of each edge and of the panel must remain, so the cut takes the corners without
    // trimming the sides.
    for (const QPoint inside : { QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1) })
        EXPECT_TRUE(shapeContains(inside)) << inside.x() << "," << inside.y();

    // A compositor starts (it claims the compositing selection): the next opening is unshaped.
    ASSERT_TRUE(window.activate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher().isVisible(); }, 3000));
    xcb_connection_t* compositor = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(compositor));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(compositor)).data->root;
    // A selection is owned by a window, so a tiny input-only one is made for it. It is never
    // mapped and shows nothing.
    const xcb_window_t owner = xcb_generate_id(compositor);
    xcb_create_window(compositor, XCB_COPY_FROM_PARENT, owner, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Compositors for screen 0 announce themselves by owning this selection. The round trip after
    // it makes sure the claim stands before the panel opens again.
    xcb_set_selection_owner(compositor, owner, X11Connection::atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(compositor, xcb_get_input_focus(compositor), nullptr));
    ASSERT_TRUE(openPanel());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shapeContains(QPoint(0, 0)); }, 2000));
    // Closing the connection destroys its window, and with it the claim on the selection, so the
    // pretended compositor does not outlast the test.
    xcb_disconnect(compositor);
}

} // namespace
