/*
 * Turns text and named keys into XTest key events on the shared X connection. typeText works out a
 * plan from the keymap as it is at the call and queues it; typeNext starts the head of the queue,
 * typeBatch steps through the plan, and finishTyping reports the end and starts the next. A
 * character without a key is put on a spare key, which takes a wait before and after the presses,
 * so a typing can span several turns of the event loop. The queue, the under-way flag and the set
 * of borrowed keys are plain statics without a lock, so they belong to one thread. tap sends its
 * keys at once, past the queue.
 */
#include "Platform/Input/SyntheticKeyboard.h"

#include "Platform/Permissions/AccessibilityPermission.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// Gives the first keycode listed for the keysym, or 0 when no key has it. The list is allocated by
// xcb and has to be freed here.
std::uint8_t keycodeOf(xcb_key_symbols_t* symbols, xkb_keysym_t keysym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const std::uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code == XCB_NO_SYMBOL ? 0 : code;
}

// Only queues the event: nothing reaches the server until the caller flushes. The time argument is
// a delay, and XCB_CURRENT_TIME (0) means none; root and coordinates matter for pointer motion
// only.
void fake(xcb_connection_t* c, std::uint8_t type, std::uint8_t keycode)
{
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

struct Stroke {
    xcb_keycode_t key = 0;
    bool shift = false;
};

// Keys mapped to characters the map lacks, then the presses that use them (or none).
struct Batch {
    QList<std::pair<xcb_keycode_t, xcb_keysym_t>> borrowed;
    QList<Stroke> strokes;
};

// shiftKey stays 0 unless at least one stroke needs Shift.
struct Plan {
    xcb_keycode_t shiftKey = 0;
    QList<Batch> batches;
};

// Spare keys this process has mapped for the moment: they count as spare whatever they carry.
QSet<xcb_keycode_t>& borrowedKeys()
{
    // typeBatch adds a key when it maps it and removes it after emptying it; plan reads the set in
    // between.
    static QSet<xcb_keycode_t> keys;
    return keys;
}

// An empty result makes the whole plan fail. U+0007 and U+0085 both end that way, being control
// characters below 0x20 and between 0x7f and 0x9f.
std::optional<xkb_keysym_t> keysymOf(char32_t c)
{
    if (c == U'\n' || c == U'\r')
        return XKB_KEY_Return;
    if (c == U'\t')
        return XKB_KEY_Tab;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return std::nullopt;
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(c);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return keysym;
}

// The release function is a template argument, so the deleter holds no data and each handle is
// freed on every early return of plan.
template <typename T, void (*Free)(T*)>
struct Unref {
    void operator()(T* p) const { Free(p); }
};
using Context = std::unique_ptr<xkb_context, Unref<xkb_context, xkb_context_unref>>;
using Keymap = std::unique_ptr<xkb_keymap, Unref<xkb_keymap, xkb_keymap_unref>>;
using State = std::unique_ptr<xkb_state, Unref<xkb_state, xkb_state_unref>>;

// Where each character of `text` is on the keyboard as the server has it now: the layout in use
// and the locked modifiers (Caps Lock, Num Lock) decide what a key gives, with or without Shift.
std::optional<Plan> plan(const QString& text)
{
    xcb_connection_t* c = X11Connection::connection();
    // The xkb_x11 calls below need the XKB extension set up on this connection first.
    if (!c || !xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                           XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return std::nullopt;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    const Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context || device < 0)
        return std::nullopt;
    const Keymap keymap(xkb_x11_keymap_new_from_device(context.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    const State current(keymap ? xkb_x11_state_new_from_device(keymap.get(), c, device) : nullptr);
    // A second state to try keys on, so that modifiers the user holds at this moment do not colour
    // the result; only the locked ones are carried over.
    const State probe(keymap ? xkb_state_new(keymap.get()) : nullptr);
    if (!current || !probe)
        return std::nullopt;
    const xkb_layout_index_t layout = xkb_state_serialize_layout(current.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    const xkb_mod_mask_t locked = xkb_state_serialize_mods(current.get(), XKB_STATE_MODS_LOCKED);
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << shiftIndex;

    QHash<xkb_keysym_t, Stroke> keys;
    QList<xcb_keycode_t> spare;
    const QSet<xcb_keycode_t>& borrowed = borrowedKeys();
    // Core keycodes run from 8 to 255 and XTest takes one byte, while an xkb keymap may go higher.
    // The counter is wider than a byte, so it can pass 255 and end the loop.
    for (xkb_keycode_t key = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap.get()), 8);
         key <= std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap.get()), 255); ++key) {
        // A borrowed key must not be found as the key of its momentary character: it is emptied
        // before a text queued now gets its turn.
        if (borrowed.contains(xcb_keycode_t(key)) || xkb_keymap_num_layouts_for_key(keymap.get(), key) == 0) {
            spare << xcb_keycode_t(key);
            continue;
        }
        // The lowest keycode giving a keysym wins, and on one key the unshifted level comes first.
        // With Caps Lock on, "A" is therefore found without Shift and "a" with it.
        for (const bool shift : { false, true }) {
            if (shift && !shiftMask)
                continue;
            // The effective layout goes in as the locked one with the other two at 0, so the
            // probe's layout comes out the same.
            xkb_state_update_mask(probe.get(), shift ? shiftMask : 0, 0, locked, 0, 0, layout);
            const xkb_keysym_t keysym = xkb_state_key_get_one_sym(probe.get(), key);
            if (keysym != XKB_KEY_NoSymbol && !keys.contains(keysym))
                keys.insert(keysym, Stroke { xcb_keycode_t(key), shift });
        }
    }

    Plan result;
    // Everything goes into a single batch, so all borrowed keys are mapped together and waited for
    // once.
    result.batches.append(Batch {});
    QHash<xkb_keysym_t, xcb_keycode_t> onSpare;
    bool needsShift = false;
    const QList<uint> characters = text.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // A Windows line break is one Return.
        if (characters[i] == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n')
            continue;
        // One character that cannot be typed fails the whole text, before anything has been sent.
        const std::optional<xkb_keysym_t> keysym = keysymOf(characters[i]);
        if (!keysym)
            return std::nullopt;
        if (const auto found = keys.constFind(*keysym); found != keys.cend()) {
            result.batches.last().strokes << *found;
            needsShift = needsShift || found->shift;
            continue;
        }
        if (!onSpare.contains(*keysym)) {
            // A spare key given another character within one text reached the receiving
            // program with its first character or none.
            if (onSpare.size() == spare.size())
                return std::nullopt;
            // The number of keys given out is also the index of the next free one: with spares 93
            // and 97, the first missing character gets 93, the second 97, and a third different
            // one fails. A repeated character reuses its key.
            const xcb_keycode_t key = spare[onSpare.size()];
            onSpare.insert(*keysym, key);
            result.batches.last().borrowed.append({ key, *keysym });
        }
        result.batches.last().strokes << Stroke { onSpare.value(*keysym), false };
    }
    if (needsShift) {
        // Shift has to be a key that gives Shift_L without Shift being held, or it could not be
        // pressed first.
        const auto shift = keys.constFind(XKB_KEY_Shift_L);
        if (shift == keys.cend() || shift->shift)
            return std::nullopt;
        result.shiftKey = shift->key;
    }
    return result;
}

// The keysym on both levels: a key given one cased keysym alone would get its other case too,
// and Caps Lock would then choose between them.
void mapKey(xcb_connection_t* c, xcb_keycode_t key, xcb_keysym_t keysym)
{
    const xcb_keysym_t levels[] { keysym, keysym };
    // One keycode with two keysyms. XCB_NO_SYMBOL on both levels empties the key again.
    xcb_change_keyboard_mapping(c, 1, key, 2, levels);
}

// hasContext tells "no context was given" from "the context has been destroyed", since the
// QPointer is null in both cases.
struct Typing {
    Plan plan;
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> done;
};

// The typing under way stays at the head of the list until finishTyping removes it.
QList<std::shared_ptr<Typing>>& waitingTypings()
{
    static QList<std::shared_ptr<Typing>> waiting;
    return waiting;
}

void typeBatch(std::shared_ptr<Typing> typing, qsizetype index);

// Shift goes down and up around each stroke that needs it, so it is never left held for the next
// one. The caller flushes.
void press(xcb_connection_t* c, const Plan& plan, const Batch& batch)
{
    for (const Stroke& stroke : batch.strokes) {
        if (stroke.shift)
            fake(c, XCB_KEY_PRESS, plan.shiftKey);
        fake(c, XCB_KEY_PRESS, stroke.key);
        fake(c, XCB_KEY_RELEASE, stroke.key);
        if (stroke.shift)
            fake(c, XCB_KEY_RELEASE, plan.shiftKey);
    }
}

bool& typingUnderWay()
{
    static bool underWay = false;
    return underWay;
}

void typeNext()
{
    if (typingUnderWay() || waitingTypings().isEmpty())
        return;
    // Set before typeBatch, because a text without borrowed keys finishes inside that call; set
    // afterwards, the flag would stay on and block the queue.
    typingUnderWay() = true;
    typeBatch(waitingTypings().constFirst(), 0);
}

// Also reached when the connection is gone, so the queue moves on. The list entry and the flag are
// cleared before done runs, and the next typing starts only after it.
void finishTyping(std::shared_ptr<Typing> typing)
{
    waitingTypings().removeAll(typing);
    typingUnderWay() = false;
    if (typing->done && (!typing->hasContext || typing->context))
        typing->done();
    typeNext();
}

// Runs one batch and then calls itself with the next index; an index past the last batch ends the
// typing.
void typeBatch(std::shared_ptr<Typing> typing, qsizetype index)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || index >= typing->plan.batches.size()) {
        finishTyping(typing);
        return;
    }
    const Batch& batch = typing->plan.batches[index];
    if (batch.borrowed.isEmpty()) {
        press(c, typing->plan, batch);
        xcb_flush(c);
        typeBatch(typing, index + 1);
        return;
    }
    for (const auto& [key, keysym] : batch.borrowed) {
        mapKey(c, key, keysym);
        borrowedKeys().insert(key);
    }
    xcb_flush(c);
    // Programs read the changed map in several requests: one that read it while it was changing
    // drops keys until it has read it again, so the keys wait until they have.
    QTimer::singleShot(SyntheticKeyboard::borrowedKeyHold, QCoreApplication::instance(), [typing, index] {
        // Asked for again after each wait, as the connection may have gone in the meantime.
        xcb_connection_t* c = X11Connection::connection();
        if (!c) {
            finishTyping(typing);
            return;
        }
        // The captured pointer keeps the plan alive through both waits, even after the typing has
        // left the list.
        press(c, typing->plan, typing->plan.batches[index]);
        xcb_flush(c);
        QTimer::singleShot(SyntheticKeyboard::borrowedKeyHold, QCoreApplication::instance(), [typing, index] {
            if (xcb_connection_t* c = X11Connection::connection()) {
                for (const auto& [key, keysym] : typing->plan.batches[index].borrowed)
                    mapKey(c, key, XCB_NO_SYMBOL);
                xcb_flush(c);
            }
            // Done without a connection too, so the keys do not stay marked as borrowed.
            for (const auto& [key, keysym] : typing->plan.batches[index].borrowed)
                borrowedKeys().remove(key);
            typeBatch(typing, index + 1);
        });
    });
}

} // namespace

namespace SyntheticKeyboard {

// Makes the full plan and discards it. The answer holds only for the present keymap, so typeText
// plans again.
bool canType(const QString& text)
{
    return isAvailable() && plan(text).has_value();
}

bool typeText(const QString& text, QObject* context, std::function<void()> done)
{
    if (!isAvailable())
        return false;
    std::optional<Plan> planned = plan(text);
    if (!planned)
        return false;
    auto typing = std::make_shared<Typing>(Typing { std::move(*planned), context != nullptr, context, std::move(done) });
    // Queued at the call, so texts are typed in the order they were asked for. A typeNext that
    // finds another typing under way does nothing, as finishTyping starts the next one.
    waitingTypings().append(typing);
    // Answered later in every case, like the other requests of the desktop.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { typeNext(); });
    return true;
}

bool isAvailable()
{
    return AccessibilityPermission::isTrusted();
}

bool tap(std::string_view keysymName, std::uint16_t modifiers, int count)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !isAvailable())
        return false;
    const std::string name(keysymName);
    // The lookup is case-sensitive, and an unknown name gives XKB_KEY_NoSymbol.
    const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        return false;

    // The keymap may change while we run, so it is read fresh for every call.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const std::uint8_t key = keycodeOf(symbols, keysym);
    struct Held {
        Modifier bit;
        xkb_keysym_t keysym;
    };
    const Held order[] { { control, XKB_KEY_Control_L }, { alt, XKB_KEY_Alt_L }, { shift, XKB_KEY_Shift_L },
                         { super, XKB_KEY_Super_L } };
    std::uint8_t modifierKeys[4] {};
    int held = 0;
    for (const Held& m : order)
        if (modifiers & m.bit)
            if (std::uint8_t code = keycodeOf(symbols, m.keysym))
                modifierKeys[held++] = code;
    // Freed before the key is checked, so both ways out release the table.
    xcb_key_symbols_free(symbols);
    if (!key)
        return false;

    // Modifiers go down in table order and up in reverse: with control and shift, Control, Shift,
    // key, then Shift up and Control up. A count of 0 sends nothing and still returns true.
    for (int i = 0; i < count; ++i) {
        for (int m = 0; m < held; ++m)
            fake(c, XCB_KEY_PRESS, modifierKeys[m]);
        fake(c, XCB_KEY_PRESS, key);
        fake(c, XCB_KEY_RELEASE, key);
        for (int m = held - 1; m >= 0; --m)
            fake(c, XCB_KEY_RELEASE, modifierKeys[m]);
    }
    xcb_flush(c);
    return true;
}

std::uint16_t heldModifiers()
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return 0;
    // Waits for the server's answer. The pointer reply also carries the modifier state; a failed
    // query looks the same as no modifier held.
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, X11Connection::rootWindow()), nullptr);
    if (!reply)
        return 0;
    // Drops the pointer button bits as well as Lock and Mod2, the usual bits of Caps Lock and Num
    // Lock.
    const std::uint16_t mask = reply->mask
        & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5);
    std::free(reply);
    return mask;
}

} // namespace SyntheticKeyboard
