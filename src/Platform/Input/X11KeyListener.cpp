/*
 * Turns raw XInput key and button events into KeyEvent signals, using a connection that open makes
 * and close ends. The socket notifier wakes drain, which hands each queued event to handle; key
 * presses go on to keyDown, while XKB notifications update the xkb state or reload the keymap.
 * keyDown takes the modifiers and the text from that state, so both kinds of event have to be
 * handled in the order they arrive. The Escape grab and the secure-input check use the same
 * connection and block until the server answers.
 */
#include "Platform/Input/X11KeyListener.h"

#include "Platform/Input/PasswordFocus.h"

#include <QSocketNotifier>

#define explicit explicit_ // the xkb protocol header names a field "explicit"
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint16_t lockMask = XCB_MOD_MASK_LOCK;
// The core protocol fixes the Lock bit but leaves open which Mod bit is Num Lock; Mod2 is the
// usual one.
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;

// Relies on keysyms being numbered in blocks: the first range holds Shift, Control, Caps Lock,
// Meta, Alt, Super and Hyper, the second the ISO shifts and locks, among them the level 3 shift
// used as AltGr.
bool isModifierSym(xkb_keysym_t sym)
{
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Last_Group_Lock)
        || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock;
}

// The position name is tried before the keysym, so it wins for these three keys. The name may be
// null, for a keycode the keymap does not name.
KeyEvent::Key keyOf(const char* name, xkb_keysym_t sym)
{
    // The right-hand modifiers by position: Right Alt stays Right Alt where the layout makes it AltGr.
    if (name) {
        if (std::strcmp(name, "RCTL") == 0)
            return KeyEvent::Key::rightControl;
        if (std::strcmp(name, "RALT") == 0)
            return KeyEvent::Key::rightAlt;
        if (std::strcmp(name, "RWIN") == 0)
            return KeyEvent::Key::rightSuper;
    }
    switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
        return KeyEvent::Key::returnKey;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
        return KeyEvent::Key::tab;
    case XKB_KEY_Escape:
        return KeyEvent::Key::escape;
    case XKB_KEY_Left:
        return KeyEvent::Key::left;
    case XKB_KEY_Right:
        return KeyEvent::Key::right;
    case XKB_KEY_Up:
        return KeyEvent::Key::up;
    case XKB_KEY_Down:
        return KeyEvent::Key::down;
    case XKB_KEY_BackSpace:
        return KeyEvent::Key::backspace;
    default:
        // The split matters to keyDown, which asks for text only when the key is other.
        return isModifierSym(sym) ? KeyEvent::Key::otherModifier : KeyEvent::Key::other;
    }
}

// Only printable text counts as typed: control keys and Ctrl chords give control characters.
bool isPrintable(const QString& text)
{
    if (text.isEmpty())
        return false;
    // A single control character rejects the whole text; Ctrl+C, for example, gives U+0003.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// Has to happen in this class: by the time the base destructor runs, this override of close can no
// longer be reached.
X11KeyListener::~X11KeyListener()
{
    close();
}

// All or nothing. Until the members are set a failure only disconnects the local connection; after
// that close undoes whatever has been made.
bool X11KeyListener::open()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through an error object that still has to be disconnected, not
    // through null.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
    // The client announces 2.2 and the server answers with what it supports. 2.1 is enough: from
    // that version on raw events arrive even while another client holds a grab. A server answering
    // 2.0 is turned down.
    auto* version = input && input->present
        ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
        : nullptr;
    const bool hasXI2 = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    std::uint8_t xkbEvent = 0;
    // xkbEvent receives the event code the server gave the XKB extension, by which handle
    // recognises its notifications.
    if (!hasXI2
        || !xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent, nullptr)) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    m_inputOpcode = input->major_opcode;
    m_xkbEvent = xkbEvent;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(c);
    // loadKeymap reads the connection, the context and the device from the members, so they are
    // set before it.
    if (!m_context || m_keyboardDevice < 0 || !loadKeymap()) {
        close();
        return false;
    }

    // Keymap changes (another layout, setxkbmap) and the modifier and group state.
    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP
        | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
        | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // These are the six values handle passes to xkb_state_update_mask; a part left out here could
    // change without the state following.
    const std::uint16_t stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH
        | XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
        | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details {};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    xcb_xkb_select_events_aux(c, xcb_xkb_device_spec_t(m_keyboardDevice), events, 0, 0, mapParts, mapParts, &details);

    // The request expects the mask words directly behind the header, and mask_len counts them in
    // units of 32 bits.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask {};
    // Master devices only: with the physical devices included, one press would be reported for
    // both.
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
        | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    xcb_input_xi_select_events(c, m_root, 1, &mask.head);
    // Without the flush the selections could stay in the output buffer, and the notifier would
    // wait for events nobody had asked for.
    xcb_flush(c);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyListener::drain);
    m_passwordFocus = new PasswordFocus(this);
    return true;
}

// Each step copes with something not made, so this also serves a half-finished open and a second
// call. The order counts: releasing Escape needs the connection, and the notifier has to stop
// watching the socket before the connection closes it.
void X11KeyListener::close()
{
    releaseEscape();
    delete m_passwordFocus;
    m_passwordFocus = nullptr;
    delete m_notifier;
    m_notifier = nullptr;
    freeKeymap();
    if (m_context)
        xkb_context_unref(m_context);
    m_context = nullptr;
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

// The new keymap and state are made before the old ones are released, so a failed reload leaves
// the listener working with the previous map.
bool X11KeyListener::loadKeymap()
{
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_keyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // Starts from the device's present state, so modifiers held or locked during a keymap change
    // still count.
    xkb_state* state = keymap ? xkb_x11_state_new_from_device(keymap, m_connection, m_keyboardDevice) : nullptr;
    if (!state) {
        if (keymap)
            xkb_keymap_unref(keymap);
        return false;
    }
    freeKeymap();
    m_keymap = keymap;
    m_state = state;
    // Modifier indices belong to one keymap and have to be looked up again for each.
    m_controlIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    m_altIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
    m_superIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_LOGO);
    m_escapeKeycode = 0;
    for (std::uint32_t code = 0; code < m_keys.size(); ++code) {
        const xkb_keysym_t* syms = nullptr;
        // First layout, unshifted level: what a key is does not change with the active layout or
        // Shift. Only the text in keyDown follows those. A keycode without symbols gives a count
        // of 0.
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        const xkb_keysym_t sym = count > 0 ? syms[0] : XKB_KEY_NoSymbol;
        m_keys[code] = keyOf(xkb_keymap_key_get_name(keymap, code), sym);
        // With several Escape keys the lowest keycode is kept; 0 means there is none, and
        // grabEscape then refuses.
        if (sym == XKB_KEY_Escape && !m_escapeKeycode)
            m_escapeKeycode = std::uint8_t(code);
    }
    return true;
}

void X11KeyListener::freeKeymap()
{
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_state = nullptr;
    m_keymap = nullptr;
}

void X11KeyListener::drain()
{
    if (!m_connection)
        return;
    // Goes on until the queue is empty, since events xcb has already read no longer make the
    // socket readable. Each event is allocated by xcb and only lent to handle.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        handle(event);
        std::free(event);
    }
}

void X11KeyListener::handle(const void* data)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(data);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        const auto* generic = static_cast<const xcb_ge_generic_event_t*>(data);
        // Extensions share this one event type, and the major opcode tells whose event it is.
        if (generic->extension != m_inputOpcode)
            return;
        // Raw key and button events have the same layout, so one cast serves all three cases;
        // detail is the keycode or the button number.
        const auto* raw = static_cast<const xcb_input_raw_key_press_event_t*>(data);
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
            keyDown(raw->detail);
            break;
        case XCB_INPUT_RAW_KEY_RELEASE:
            // A release carries only the key, with no modifiers or text. The check keeps detail
            // inside the 256-entry table.
            if (raw->detail < m_keys.size()) {
                KeyEvent up;
                up.type = KeyEvent::Type::keyUp;
                up.key = m_keys[raw->detail];
                emit keyEvent(up);
            }
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            // Clicks only (left, middle, right); the wheel's buttons move nothing the user typed.
            if (raw->detail >= 1 && raw->detail <= 3) {
                KeyEvent click;
                click.type = KeyEvent::Type::buttonDown;
                emit keyEvent(click);
            }
            break;
        default:
            break;
        }
        return;
    }
    if (m_xkbEvent && type == m_xkbEvent) {
        // All XKB notifications share one event code; the second byte tells them apart.
        const std::uint8_t xkbType = static_cast<const std::uint8_t*>(data)[1];
        if (xkbType == XCB_XKB_STATE_NOTIFY) {
            const auto* state = static_cast<const xcb_xkb_state_notify_event_t*>(data);
            // The server's masks replace the whole modifier and layout state, so presses and
            // releases are not fed into it one by one.
            xkb_state_update_mask(m_state, state->baseMods, state->latchedMods, state->lockedMods,
                                  xkb_layout_index_t(state->baseGroup), xkb_layout_index_t(state->latchedGroup),
                                  state->lockedGroup);
        } else if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
            loadKeymap();
        }
    }
}

void X11KeyListener::keyDown(std::uint32_t keycode)
{
    if (keycode >= m_keys.size())
        return;
    KeyEvent down;
    down.key = m_keys[keycode];
    // The call returns a negative value for a modifier the keymap does not have, so "> 0" counts
    // it as not held.
    down.control = xkb_state_mod_index_is_active(m_state, m_controlIndex, XKB_STATE_MODS_EFFECTIVE) > 0;
    down.alt = xkb_state_mod_index_is_active(m_state, m_altIndex, XKB_STATE_MODS_EFFECTIVE) > 0;
    down.super = xkb_state_mod_index_is_active(m_state, m_superIndex, XKB_STATE_MODS_EFFECTIVE) > 0;
    if (down.key == KeyEvent::Key::other) {
        char utf8[16];
        const int length = xkb_state_key_get_utf8(m_state, keycode, utf8, sizeof utf8);
        // The length leaves out the closing zero and is the length needed even if the buffer is
        // too small. So 15 bytes still fit, while 16 or more mean the text was cut, and it is
        // dropped.
        if (length > 0 && length < int(sizeof utf8)) {
            QString text = QString::fromUtf8(utf8, length);
            if (isPrintable(text))
                down.text = std::move(text);
        }
    }
    emit keyEvent(down);
}

bool X11KeyListener::grabEscape()
{
    if (!m_connection || !m_escapeKeycode)
        return false;
    if (m_escapeGrabbed)
        return true;
    // With and without Caps Lock and Num Lock, so the lock keys do not let Escape through.
    bool refused = false;
    // A key grab matches its modifiers exactly, so there are four grabs, with masks 0, 2, 16 and
    // 18.
    for (const std::uint16_t locks : { std::uint16_t(0), lockMask, numLockMask, std::uint16_t(lockMask | numLockMask) }) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, locks, m_escapeKeycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict; an error comes back when, for example, another client
        // already has that combination.
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            refused = true;
        }
    }
    // One refusal gives up all four, so Escape is never grabbed for some lock states only.
    // XCB_MOD_MASK_ANY releases whichever of them succeeded.
    if (refused) {
        xcb_ungrab_key(m_connection, m_escapeKeycode, m_root, XCB_MOD_MASK_ANY);
        xcb_flush(m_connection);
        return false;
    }
    m_escapeGrabbed = true;
    return true;
}

// Does nothing unless the grab is held, so it can be called at any time, as close does.
void X11KeyListener::releaseEscape()
{
    if (!m_escapeGrabbed || !m_connection)
        return;
    for (const std::uint16_t locks : { std::uint16_t(0), lockMask, numLockMask, std::uint16_t(lockMask | numLockMask) })
        xcb_ungrab_key(m_connection, m_escapeKeycode, m_root, locks);
    xcb_flush(m_connection);
    m_escapeGrabbed = false;
}

bool X11KeyListener::isPasswordFocused() const
{
    // The object exists only while the listener is open; closed counts as no password field.
    return m_passwordFocus && m_passwordFocus->isPasswordFocused();
}

bool X11KeyListener::isSecureInput()
{
    if (!m_connection)
        return false;
    // Checked first, which also spares the grab attempt below.
    if (isPasswordFocused())
        return true;
    // X11 has no "secure input" flag; what it does have is the grab that screen lockers and
    // password prompts take. Asking for the keyboard ourselves answers whether anyone holds
    // it; when we get it, it goes back at once.
    auto* reply = xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    if (!reply)
        return false;
    // The server gives these two answers when another client has the keyboard. Other failures, and
    // a missing reply, count as not secure.
    const bool grabbed = reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED || reply->status == XCB_GRAB_STATUS_FROZEN;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        // Waited for: the server takes requests of different connections in any order, and keys
        // sent on another one right after this (a snippet's BackSpaces) would come to our grab.
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    std::free(reply);
    return grabbed;
}
