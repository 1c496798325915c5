#pragma once

#include "Platform/HotKeys/KeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>

struct _XCBKeySymbols;

// Passive key grabs on the root window. Each combination is grabbed four times, with and
// without Caps Lock and Num Lock, so the lock keys never get in the way; a grab that the
// server refuses (BadAccess: someone else holds it) is undone and reported.
class X11KeyGrabber final : public KeyGrabber, private QAbstractNativeEventFilter {
public:
    X11KeyGrabber();
    ~X11KeyGrabber() override;

    std::expected<void, HotKeyError> grab(std::uint32_t id, const Shortcut& shortcut) override;
    void ungrab(std::uint32_t id) override;

    // Carbon mask to core modifier mask: command→Mod4 (Super), option→Mod1 (Alt).
    static std::uint16_t xModifiers(std::uint32_t carbonModifiers);

private:
    struct Grab {
        Shortcut shortcut;
        QList<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::expected<Grab, HotKeyError> grabKeys(const Shortcut& shortcut);
    void releaseKeys(const Grab& grab);
    QList<std::uint16_t> lockVariants() const;
    void reloadKeyboard();

    _XCBKeySymbols* m_symbols = nullptr;
    std::uint16_t m_numLockMask = 0;
    QHash<std::uint32_t, Grab> m_grabs;
    // Held keys by id, with the server time of their latest press, so auto-repeats do not fire.
    QHash<std::uint32_t, std::uint32_t> m_down;
};
