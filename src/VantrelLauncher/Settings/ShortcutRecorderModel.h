#pragma once

#include "LauncherCore/Preferences/Shortcut.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class HotKeyCenter;
class Preferences;
class QKeyEvent;

// Records one global shortcut from the keyboard into the preferences. While it records it sees
// every key press of the program's own windows (and takes it away from them), and the global
// grabs are released through `suspendGrabs`, so that a combination already bound reaches it.
// Shift alone goes only with keys that type nothing (F5, Home, Delete): with any other it would
// take a character away from every program. A combination another Vantrel shortcut has is
// refused, naming that shortcut, since one press would run both. Once recorded, a shortcut the
// desktop would not give us (another program holds it) says so.
class ShortcutRecorderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Recorders belong to the General tab.")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    enum class Outcome { ignored, cancelled, refused, recorded };

    using Getter = Shortcut (Preferences::*)() const;
    using Setter = void (Preferences::*)(const Shortcut&);

    struct Hooks {
        // True while recording: the global shortcuts are let go; false restores them.
        std::function<void(bool suspended)> suspendGrabs;
        std::function<void()> beep;
        // Where the global shortcuts are registered; none means HotKeyCenter::shared().
        HotKeyCenter* hotKeys = nullptr;
    };

    // The Vantrel shortcut that already has this combination (other than the one `own` reads),
    // by the name the settings give it; the window hot keys count while they are on.
    static std::optional<QString> usedBy(const Preferences& preferences, const Shortcut& shortcut, Getter own);

    ShortcutRecorderModel(Preferences& preferences, Getter getter, Setter setter, Hooks hooks, QObject* parent = nullptr);
    ~ShortcutRecorderModel() override;

    QString label() const;
    bool recording() const { return m_recording; }
    Shortcut shortcut() const;
    // Why the shortcut does not work ("Taken by another program"); empty while it works or
    // while recording.
    QString problem() const;
    // While recording: why the last combination was refused.
    QString notice() const { return m_notice; }

    // The button: stops while recording, else starts.
    Q_INVOKABLE void toggle();
    void start();
    Q_INVOKABLE void stop();

    // One key press while recording. `keyCode` is the stored code of the key (none when the
    // table has no such key); `qtKey` tells Escape and the modifier keys.
    Outcome press(std::optional<std::uint32_t> keyCode, int qtKey, Qt::KeyboardModifiers modifiers);

signals:
    void changed();
    void recordingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refuse(const QString& notice);

    Preferences& m_preferences;
    HotKeyCenter& m_hotKeys;
    QString m_notice;
    Getter m_getter;
    Setter m_setter;
    Hooks m_hooks;
    bool m_recording = false;
};
