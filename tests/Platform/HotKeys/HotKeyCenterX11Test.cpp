/*
 * Registers shortcuts with the hot key centre and presses real combinations on the test X server
 * through xdotool, counting how often each action fires. Key events arrive through the event loop,
 * so the tests wait for an expected count, or wait a fixed time where nothing should happen. Grabs
 * and lock keys belong to the whole server and outlast a test, which is why each test has to leave
 * them as it found them. The last test needs no X server and covers a centre without a grabber.
 */
#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/HotKeys/X11KeyGrabber.h"
#include "Platform/X11/X11Connection.h"

#include "support/TestWindowProcess.h"

#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class HotKeyCenterX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        center = std::make_unique<HotKeyCenter>(std::make_unique<X11KeyGrabber>());
    }
    void TearDown() override
    {
        center.reset();
        // A test that stops between keydown and keyup would leave these keys held for the next
        // one. TearDown runs after a failed assertion too, so they are released here.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("space") });
        // Lock keys left on would change what later tests type.
        for (const char* lock : { "Caps_Lock", "Num_Lock" })
            if (locked.contains(lock))
                xdotool({ QStringLiteral("key"), QString::fromLatin1(lock) });
    }
    void toggleLock(const char* lock)
    {
        ASSERT_TRUE(xdotool({ QStringLiteral("key"), QString::fromLatin1(lock) }));
        // Noted only once the press has succeeded, since TearDown presses the key again and would
        // otherwise switch on a lock that was off.
        locked.insert(lock);
    }

    std::unique_ptr<HotKeyCenter> center;
    QSet<QByteArray> locked;
};

TEST_F(HotKeyCenterX11Test, EachPressFiresItsOwnActionOnceWhateverTheLockKeys)
{
    // Pairs each shortcut with the X keys that must trigger it: key 49 with option is alt+space,
    // and command is the super key.
    const struct {
        Shortcut shortcut;
        const char* keys;
    } cases[] = {
        { { 49, Shortcut::option }, "alt+space" },
        { { 9, Shortcut::command | Shortcut::shift }, "super+shift+v" },
        { { 123, Shortcut::control | Shortcut::option }, "ctrl+alt+Left" },
        { { 45, Shortcut::option | Shortcut::shift }, "alt+shift+n" },
    };
    QList<int> fired(std::size(cases), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(center->registerShortcut(cases[i].shortcut, [&fired, i] { ++fired[i]; })) << cases[i].keys;
    int presses = 0;
    // The locks add up, as none is switched off inside the loop: the first round has none, the
    // second Caps Lock, the third Caps Lock and Num Lock together.
    for (const char* lock : { "", "Caps_Lock", "Num_Lock" }) {
        if (*lock)
            toggleLock(lock);
        ++presses;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            ASSERT_TRUE(xdotool({ QStringLiteral("key"), QString::fromLatin1(cases[i].keys) }));
            // Each key is pressed once per round, so its count must equal the number of rounds so
            // far: 1, 2, then 3.
            EXPECT_TRUE(QTest::qWaitFor([&] { return fired[i] == presses; }, 3000)) << cases[i].keys << " " << lock;
        }
    }
    // The waits above end as soon as the count is reached; this one gives a surplus firing time to
    // show up before the final comparison.
    QTest::qWait(100);
    EXPECT_EQ(fired, QList<int>(std::size(cases), presses));
}

TEST_F(HotKeyCenterX11Test, ExtraModifierOrRepeatDoesNotFire)
{
    int fired = 0;
    ASSERT_TRUE(center->registerShortcut({ 49, Shortcut::option }, [&] { ++fired; }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("alt+shift+space") }));
    // Something that must not happen cannot be waited for, so the test allows a fixed time in
    // which a wrong firing would arrive.
    QTest::qWait(300);
    EXPECT_EQ(fired, 0);

    // A key held down repeats its press; only the first counts.
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("alt") }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("space") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("space") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("alt") }));
    QTest::qWait(300);
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeyCenterX11Test, UnregisterStopsFiringAndIdsKeepCounting)
{
    int fired = 0;
    const auto first = center->registerShortcut({ 49, Shortcut::option }, [&] { ++fired; });
    ASSERT_TRUE(first);
    center->unregisterAll();
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("alt+space") }));
    QTest::qWait(300);
    EXPECT_EQ(fired, 0);
    const auto second = center->registerShortcut({ 49, Shortcut::option }, [&] { ++fired; });
    ASSERT_TRUE(second);
    // Ids are not handed out again after unregisterAll(), so an old id cannot come to mean a newer
    // shortcut.
    EXPECT_EQ(*second, *first + 1);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("alt+space") }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 3000));
}

TEST_F(HotKeyCenterX11Test, CombinationHeldByAnotherClientIsReportedNotLost)
{
    // Another X client grabs Alt+F5 first.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XKB_KEY_F5);
    ASSERT_TRUE(codes);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // The checked request waits for the server's answer, so the grab is in place before the centre
    // tries for the same keys. Without that, either client could come first.
    xcb_generic_error_t* error = xcb_request_check(
        other, xcb_grab_key_checked(other, true, root, XCB_MOD_MASK_1, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);
    // xcb allocates the key codes with malloc and leaves them to the caller, while the symbol
    // table has a free function of its own.
    std::free(codes);
    xcb_key_symbols_free(symbols);

    const Shortcut taken { 96, Shortcut::option };
    int fired = 0;
    const auto result = center->registerShortcut(taken, [&] { ++fired; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HotKeyError::Kind::taken);
    ASSERT_EQ(center->refusals().size(), 1);
    EXPECT_EQ(center->refusals().first().shortcut, taken);
    // A refused shortcut is kept among the refusals but does not count as registered.
    EXPECT_EQ(center->count(), 0);

    // A free combination still registers beside the refused one.
    EXPECT_TRUE(center->registerShortcut({ 97, Shortcut::option }, [] { }));
    center->unregisterAll();
    EXPECT_TRUE(center->refusals().isEmpty());

    // Once the other client lets go, the combination can be had.
    xcb_disconnect(other);
    QTest::qWait(100);
    EXPECT_TRUE(center->registerShortcut(taken, [&] { ++fired; }));
}

TEST(HotKeyCenterWithoutX11, EveryRegistrationIsReportedUnavailable)
{
    // Without a grabber the centre must still answer with an error and record the refusal.
    HotKeyCenter center(nullptr);
    const auto result = center.registerShortcut({ 49, Shortcut::option }, [] { });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HotKeyError::Kind::unavailable);
    EXPECT_EQ(center.refusals().size(), 1);
}

} // namespace
