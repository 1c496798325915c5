#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// One key or button event of the whole desktop, as the typing features need it: which key it
// was, what it types on the current layout, and the chord keys held when it went down.
struct KeyEvent {
    enum class Type { keyDown, keyUp, buttonDown };
    // The keys the typing features tell apart; the right-hand modifiers by physical position,
    // whatever the layout makes of them (Right Alt is also AltGr on many layouts).
    enum class Key {
        other,
        returnKey,
        tab,
        escape,
        left,
        right,
        up,
        down,
        backspace,
        rightControl,
        rightAlt,
        rightSuper,
        otherModifier,
    };

    Type type = Type::keyDown;
    Key key = Key::other;
    // What the key types with the current layout, Shift and AltGr; empty for modifiers and
    // control keys.
    QString text;
    // Chord keys held when this event happened (the event's own key not counted).
    bool control = false;
    bool alt = false;
    bool super = false;

    bool isModifier() const
    {
        return key == Key::rightControl || key == Key::rightAlt || key == Key::rightSuper || key == Key::otherModifier;
    }
    bool isChord() const { return control || alt || super; }
};

// The desktop's keyboard and mouse buttons, watched without taking anything from the
// application the user types in. One listener serves every feature: each attaches while it
// wants events, and the listener runs while anyone is attached. Nothing it sees is logged or
// kept beyond the event it hands out.
class KeyListener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KeyListener() override;

    // Starts listening for `client` (if not yet running). False when the desktop cannot be
    // watched; the client is then not attached.
    bool attach(const QObject* client);
    void detach(const QObject* client);
    bool isAttached(const QObject* client) const { return m_clients.contains(client); }
    bool isRunning() const { return !m_clients.isEmpty(); }

    // Escape is taken from the applications (while dictating) with a grab; false when another
    // program holds it, in which case Escape still arrives here and also reaches the application.
    virtual bool grabEscape() = 0;
    virtual void releaseEscape() = 0;
    // True while the keyboard belongs to someone else (a screen locker or a password prompt
    // holds a grab) or the focused field is known to take a password: typed text must not be acted on.
    virtual bool isSecureInput() = 0;
    // The focused field is known to take a password. Asks nobody: cheap enough for every key.
    virtual bool isPasswordFocused() const { return false; }

signals:
    void keyEvent(const KeyEvent& event);

protected:
    virtual bool open() = 0;
    virtual void close() = 0;

private:
    QList<const QObject*> m_clients;
};
