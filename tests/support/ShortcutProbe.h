#pragma once

#include "TestWindowProcess.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdlib>

// Tells when a program has taken a global shortcut, without pressing it on the program before then:
// a small window of its own holds the focus, and a press of the shortcut's key that still reaches it
// was not taken. (The modifiers' own presses always reach it: only the key itself is grabbed.)
class ShortcutProbe {
public:
    ShortcutProbe()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // Override-redirect, so no window manager delays the map or moves the focus.
        const std::uint32_t values[] { 1, XCB_EVENT_MASK_KEY_PRESS };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 4, 4, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~ShortcutProbe() { xcb_disconnect(m_connection); }
    ShortcutProbe(const ShortcutProbe&) = delete;
    ShortcutProbe& operator=(const ShortcutProbe&) = delete;

    // Presses `keys` (xdotool's spelling) until a press no longer reaches the probe, that is until the
    // program has taken them; that last press is the program's. False if it never did within `timeoutMs`.
    bool pressOnceTaken(const QString& keys, int timeoutMs = 15000)
    {
        if (!m_window)
            return false;
        const QList<xcb_keycode_t> keyCodes = codesOf(keys.section(QLatin1Char('+'), -1));
        if (keyCodes.isEmpty())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
            if (!xdotool({ QStringLiteral("key"), keys }))
                return false;
            // The press may still be on its way from xdotool's connection; give it a moment to arrive.
            bool reached = false;
            QElapsedTimer waited;
            waited.start();
            while (!reached && waited.elapsed() < 500) {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                    if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                        if (keyCodes.contains(press->detail)) {
                            reached = true;
                            m_lastState = press->state;
                        }
                    }
                    std::free(event);
                }
                if (!reached)
                    QTest::qWait(10);
            }
            if (!reached)
                return true;
        }
        return false;
    }

    // The modifier state of the last press that reached the probe, to tell a stuck modifier apart.
    std::uint16_t lastState() const { return m_lastState; }

private:
    QList<xcb_keycode_t> codesOf(const QString& keyName)
    {
        QList<xcb_keycode_t> codes;
        const xkb_keysym_t keysym = xkb_keysym_from_name(keyName.toUtf8().constData(), XKB_KEYSYM_CASE_INSENSITIVE);
        if (keysym == XKB_KEY_NoSymbol)
            return codes;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym)) {
            for (const xcb_keycode_t* code = found; *code != XCB_NO_SYMBOL; ++code)
                codes.append(*code);
            std::free(found);
        }
        xcb_key_symbols_free(symbols);
        return codes;
    }

    xcb_connection_t* m_connection;
    std::uint16_t m_lastState = 0;
    xcb_window_t m_window = 0;
};
