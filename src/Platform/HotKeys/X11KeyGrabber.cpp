/*
 * Claims shortcuts with grabs on the X11 root window and turns the key events they bring into
 * onPressed calls. grab() has grabKeys() translate a shortcut into keycodes and a modifier mask,
 * and keeps the result in m_grabs under the caller's id. nativeEventFilter() matches key events
 * against that map and uses m_down to tell a new press from a repeat. m_symbols and m_numLockMask
 * describe the current keyboard mapping, on which both grabbing and releasing depend, so a mapping
 * change releases, reloads and grabs again in that order.
 */
#include "Platform/HotKeys/X11KeyGrabber.h"

#include "LauncherCore/Preferences/KeyCodeTable.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>

namespace {

// Caps Lock has a fixed bit in the core protocol; the Num Lock bit has to be looked up in
// reloadKeyboard().
constexpr std::uint16_t ignoredLocks = XCB_MOD_MASK_LOCK;
constexpr std::uint32_t repeatGap = 600; // milliseconds of server time

} // namespace

X11KeyGrabber::X11KeyGrabber()
{
    reloadKeyboard();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11KeyGrabber::~X11KeyGrabber()
{
    // instance() is null once the application object is gone.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const Grab& grab : std::as_const(m_grabs))
        releaseKeys(grab);
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

std::uint16_t X11KeyGrabber::xModifiers(std::uint32_t carbon)
{
    // Command with Shift, for example, becomes 0x40 | 0x01 = 0x41.
    std::uint16_t mask = 0;
    if (carbon & Shortcut::command)
        mask |= XCB_MOD_MASK_4;
    if (carbon & Shortcut::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (carbon & Shortcut::option)
        mask |= XCB_MOD_MASK_1;
    if (carbon & Shortcut::control)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

void X11KeyGrabber::reloadKeyboard()
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return;
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(c);

    // Num Lock sits on whichever modifier the keymap gives it (usually Mod2).
    m_numLockMask = 0;
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(m_symbols, XKB_KEY_Num_Lock);
    auto* mapping = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (mapping && numLockCodes) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        // The reply is one flat array of eight rows, in the order Shift, Lock, Control, Mod1 to
        // Mod5, each perModifier long. With four codes per row, a Num Lock code at index 16 is in
        // row 4, which gives 1 << 4 = 0x10, the bit of Mod2. Unused slots hold 0 and must not
        // match.
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < perModifier; ++k)
                for (const xcb_keycode_t* n = numLockCodes; *n != XCB_NO_SYMBOL; ++n)
                    if (codes[modifier * perModifier + k] == *n && *n != 0)
                        m_numLockMask = std::uint16_t(1u << modifier);
    }
    std::free(mapping);
    std::free(numLockCodes);
}

QList<std::uint16_t> X11KeyGrabber::lockVariants() const
{
    // With Num Lock on Mod2 the list is 0, 0x02, 0x10 and 0x12. A keymap without Num Lock leaves
    // the first two, as adding a zero mask would only repeat them.
    QList<std::uint16_t> variants { 0, ignoredLocks };
    if (m_numLockMask) {
        variants.append(m_numLockMask);
        variants.append(std::uint16_t(ignoredLocks | m_numLockMask));
    }
    return variants;
}

std::expected<X11KeyGrabber::Grab, HotKeyError> X11KeyGrabber::grabKeys(const Shortcut& shortcut)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !m_symbols)
        return std::unexpected(HotKeyError { HotKeyError::Kind::unavailable });
    const auto key = KeyCodeTable::byCode(shortcut.keyCode);
    if (!key)
        return std::unexpected(HotKeyError { HotKeyError::Kind::unknownKey });
    const std::string keysymName(key->keysym);
    const xkb_keysym_t keysym = xkb_keysym_from_name(keysymName.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        return std::unexpected(HotKeyError { HotKeyError::Kind::unknownKey });

    Grab grab;
    grab.shortcut = shortcut;
    grab.modifiers = xModifiers(shortcut.modifiers);
    // One keysym can sit on several physical keys, and each of them is grabbed.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    for (const xcb_keycode_t* n = codes; n && *n != XCB_NO_SYMBOL; ++n)
        if (!grab.keycodes.contains(*n))
            grab.keycodes.append(*n);
    std::free(codes);
    if (grab.keycodes.isEmpty())
        return std::unexpected(HotKeyError { HotKeyError::Kind::unknownKey });

    // All requests go out before the first check, so the checks wait for the server about once and
    // not once per request.
    QList<xcb_void_cookie_t> cookies;
    for (std::uint8_t keycode : std::as_const(grab.keycodes))
        for (std::uint16_t locks : lockVariants())
            cookies.append(xcb_grab_key_checked(c, true, X11Connection::rootWindow(), grab.modifiers | locks, keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // One refused variant refuses the whole shortcut; otherwise it would work or not depending on
    // the lock keys. The loop runs on after a refusal because each cookie may hold an error that
    // has to be freed.
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Ungrabbing a variant that someone else holds does not touch their grab.
        releaseKeys(grab);
        return std::unexpected(HotKeyError { HotKeyError::Kind::taken });
    }
    return grab;
}

void X11KeyGrabber::releaseKeys(const Grab& grab)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return;
    for (std::uint8_t keycode : grab.keycodes)
        for (std::uint16_t locks : lockVariants())
            xcb_ungrab_key(c, keycode, X11Connection::rootWindow(), grab.modifiers | locks);
    // Ungrab requests are only queued until a flush, so without it the keys could stay claimed for
    // a while.
    xcb_flush(c);
}

std::expected<void, HotKeyError> X11KeyGrabber::grab(std::uint32_t id, const Shortcut& shortcut)
{
    auto grab = grabKeys(shortcut);
    if (!grab)
        return std::unexpected(grab.error());
    m_grabs.insert(id, *grab);
    return {};
}

void X11KeyGrabber::ungrab(std::uint32_t id)
{
    const auto it = m_grabs.constFind(id);
    // An id can be missing here: one whose combination could not be grabbed again after a layout
    // change is no longer in m_grabs.
    if (it == m_grabs.cend())
        return;
    // Copied and removed first, so that the search below sees other registrations only.
    const Grab grab = *it;
    m_grabs.remove(id);
    m_down.remove(id);
    // Two registrations of one combination share the server's grab: keep it while one is left.
    for (const Grab& other : std::as_const(m_grabs))
        if (other.keycodes == grab.keycodes && other.modifiers == grab.modifiers)
            return;
    releaseKeys(grab);
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events made with SendEvent and is not part of the type.
    const std::uint8_t type = event->response_type & ~0x80;

    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
            // Keycodes and the Num Lock modifier may have moved: grab everything again.
            const auto grabs = m_grabs;
            // Must come before reloadKeyboard(): releaseKeys() builds its masks from
            // m_numLockMask, and with a new value they would miss the variants grabbed under the
            // old one.
            for (const Grab& grab : grabs)
                releaseKeys(grab);
            if (m_symbols)
                xcb_refresh_keyboard_mapping(m_symbols, mapping);
            reloadKeyboard();
            m_grabs.clear();
            // Ids are carried over, so the handlers the owner stored under them still apply.
            for (auto it = grabs.cbegin(); it != grabs.cend(); ++it)
                if (auto again = grabKeys(it->shortcut))
                    m_grabs.insert(it.key(), *again);
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;

    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // The grabs are on the root window; key events reported for another window are left to Qt.
    if (key->event != X11Connection::rootWindow())
        return false;
    if (type == XCB_KEY_RELEASE) {
        // The modifiers may already be up when the key comes up: match the key alone.
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
            if (it->keycodes.contains(key->detail))
                m_down.remove(it.key());
        return true;
    }
    // Reduces the state to the bits xModifiers() can produce, dropping locks and mouse buttons.
    // Super with Num Lock on Mod2 arrives as 0x50 and becomes 0x40, equal to the stored mask.
    const std::uint16_t state = key->state & ~(ignoredLocks | m_numLockMask)
        & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    X11Connection::noteUserTime(key->time);
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (!it->keycodes.contains(key->detail) || it->modifiers != state)
            continue;
        const auto last = m_down.constFind(it.key());
        // A held key repeats every few tens of milliseconds; a press long after the last one
        // means its release was lost (say, to a grab of another client), so it is a new press.
        const bool repeat = last != m_down.cend() && key->time - *last < repeatGap;
        // Repeats move the time forward too, so the gap counts from the latest event and not from
        // the first. Without a release, presses at 1000, 1500 and 1530 fire once (gaps of 500 and
        // 30), and one at 2200 fires again (670). The unsigned difference stays right when server
        // time wraps.
        m_down.insert(it.key(), key->time);
        // Called while iterating over m_grabs, so the callback must not grab or ungrab directly;
        // HotKeyCenter queues its actions for a later turn.
        if (!repeat && onPressed)
            onPressed(it.key());
    }
    return true;
}
