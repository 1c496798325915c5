#pragma once

#include "Platform/Input/KeyListener.h"

#include <array>
#include <cstdint>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
class PasswordFocus;
class QSocketNotifier;

// The listener on X11: XInput 2 raw key and button events on the root window, read on a
// connection of its own, with the keyboard's XKB state kept current from the server's state
// notifications so a key's characters follow the layout, Shift, AltGr and the lock keys. Raw
// events see what the user and XTest type (not XSendEvent) and take nothing from anyone.
// Password fields are learnt from the accessibility bus while the listener is open.
class X11KeyListener final : public KeyListener {
public:
    using KeyListener::KeyListener;
    ~X11KeyListener() override;

    bool grabEscape() override;
    void releaseEscape() override;
    bool isSecureInput() override;
    bool isPasswordFocused() const override;
    // Null while the listener is closed.
    const PasswordFocus* passwordFocus() const { return m_passwordFocus; }

    // Handles every event already queued on the connection (the socket notifier does it too);
    // lets a benchmark or test take events without waiting for the event loop.
    void drain();

protected:
    bool open() override;
    void close() override;

private:
    bool loadKeymap();
    void freeKeymap();
    void handle(const void* event);
    void keyDown(std::uint32_t keycode);

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    PasswordFocus* m_passwordFocus = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_inputOpcode = 0;
    std::uint8_t m_xkbEvent = 0;
    std::int32_t m_keyboardDevice = -1;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    std::uint32_t m_controlIndex = 0;
    std::uint32_t m_altIndex = 0;
    std::uint32_t m_superIndex = 0;
    // What each keycode is, worked out once per keymap.
    std::array<KeyEvent::Key, 256> m_keys {};
    std::uint8_t m_escapeKeycode = 0;
    bool m_escapeGrabbed = false;
};
