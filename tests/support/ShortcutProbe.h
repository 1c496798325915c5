#pragma once

#include "TestWindowProcess.h"

#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

// Tells when a program has taken a global shortcut, without pressing it on the program before then:
// a small window of its own holds the focus, and a press that still reaches it was not taken.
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
                    reached = reached || (event->response_type & 0x7f) == XCB_KEY_PRESS;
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

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};
