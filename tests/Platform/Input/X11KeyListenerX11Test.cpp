// The desktop's key listener under the test X server: what xdotool types arrives with its
// characters, chord keys and the right-hand modifiers told apart by position.

#include "Platform/Input/X11KeyListener.h"

#include "Platform/X11/X11Connection.h"

#include "support/TestWindowProcess.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include <vector>

namespace {

class X11KeyListenerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        QObject::connect(&listener, &KeyListener::keyEvent, [this](const KeyEvent& event) { events.push_back(event); });
        ASSERT_TRUE(listener.attach(&client));
    }
    void TearDown() override
    {
        listener.detach(&client);
        xdotool({ "keyup", "ctrl", "alt", "shift", "super", "Control_R" });
    }
    // Key-downs only, once `count` of them have arrived.
    std::vector<KeyEvent> downs(std::size_t count)
    {
        std::vector<KeyEvent> result;
        // The caller checks what arrived.
        (void)QTest::qWaitFor([&] {
            listener.drain();
            result.clear();
            for (const KeyEvent& e : events)
                if (e.type == KeyEvent::Type::keyDown)
                    result.push_back(e);
            return result.size() >= count;
        }, 3000);
        return result;
    }

    QObject client;
    X11KeyListener listener;
    std::vector<KeyEvent> events;
};

TEST_F(X11KeyListenerX11Test, TypedTextArrivesWithShiftedCharactersAndNoChordFlags)
{
    ASSERT_TRUE(xdotool({ "type", "--delay", "10", "Hi;" }));
    QString typed;
    for (const KeyEvent& e : downs(4)) { // Shift, H, i, semicolon
        EXPECT_FALSE(e.isChord());
        typed += e.text;
    }
    EXPECT_EQ(typed, "Hi;");
}

TEST_F(X11KeyListenerX11Test, KeysAreToldApart)
{
    ASSERT_TRUE(xdotool({ "key", "ctrl+a", "Return", "BackSpace", "Left", "Tab", "Escape", "Control_R", "Alt_R", "Super_R" }));
    // xdotool presses a left-hand modifier along with each right-hand one; those are left out.
    std::vector<KeyEvent> got;
    for (const KeyEvent& e : downs(13))
        if (e.key != KeyEvent::Key::otherModifier)
            got.push_back(e);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_TRUE(got[0].control);
    EXPECT_TRUE(got[0].text.isEmpty()) << "a Ctrl chord types no text";
    const KeyEvent::Key expected[] { KeyEvent::Key::returnKey, KeyEvent::Key::backspace, KeyEvent::Key::left,
                                     KeyEvent::Key::tab, KeyEvent::Key::escape, KeyEvent::Key::rightControl,
                                     KeyEvent::Key::rightAlt, KeyEvent::Key::rightSuper };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(got[1 + i].key, expected[i]) << "key " << i;
        EXPECT_TRUE(got[1 + i].text.isEmpty());
    }
    EXPECT_FALSE(got[1].control) << "Ctrl was let go before Return";
}

TEST_F(X11KeyListenerX11Test, ClicksArriveAndEscapeCanBeTakenFromTheApplications)
{
    TestWindowProcess window;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(xdotool({ "click", "1" }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        listener.drain();
        return std::any_of(events.begin(), events.end(), [](const KeyEvent& e) { return e.type == KeyEvent::Type::buttonDown; });
    }, 3000));

    ASSERT_TRUE(listener.grabEscape());
    // Another program asking for Escape now is refused, as we are when someone else holds it.
    QObject otherClient;
    X11KeyListener other;
    ASSERT_TRUE(other.attach(&otherClient));
    EXPECT_FALSE(other.grabEscape());
    events.clear();
    // Raw events still bring the key to the listener while it is grabbed.
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    EXPECT_EQ(downs(1).front().key, KeyEvent::Key::escape);
    listener.releaseEscape();
    EXPECT_TRUE(other.grabEscape()) << "released for others";
    other.releaseEscape();
    EXPECT_FALSE(listener.isSecureInput()) << "nobody holds the keyboard";
}

TEST_F(X11KeyListenerX11Test, AKeyboardHeldByAnotherProgramIsSecureInput)
{
    // As a screen locker or a password prompt does.
    xcb_connection_t* c = X11Connection::connection();
    auto* reply = xcb_grab_keyboard_reply(c, xcb_grab_keyboard(c, 0, X11Connection::rootWindow(), XCB_CURRENT_TIME,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_TRUE(reply && reply->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(reply);
    EXPECT_TRUE(listener.isSecureInput());
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has it
    EXPECT_FALSE(listener.isSecureInput());
}

TEST_F(X11KeyListenerX11Test, AskingLeavesTheKeyboardFreeToOthersAtOnce)
{
    // The question borrows the keyboard for a moment. Keys typed right after it (a snippet's
    // erasing BackSpaces, on another connection) must reach the application, not the borrower.
    xcb_connection_t* c = X11Connection::connection();
    for (int i = 0; i < 300; ++i) {
        ASSERT_FALSE(listener.isSecureInput());
        auto* reply = xcb_grab_keyboard_reply(c, xcb_grab_keyboard(c, 0, X11Connection::rootWindow(), XCB_CURRENT_TIME,
                                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        ASSERT_TRUE(reply);
        const std::uint8_t status = reply->status;
        std::free(reply);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        ASSERT_EQ(status, XCB_GRAB_STATUS_SUCCESS) << "still held after asking, round " << i;
    }
}

} // namespace
