#pragma once

#include "LauncherCore/Preferences/Shortcut.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Preferences;
class QKeyEvent;

// Records one global shortcut from the keyboard into the preferences. While it records it sees
// every key press of the program's own windows (and takes it away from them), and the global
// grabs are released through `suspendGrabs`, so that a combination already bound reaches it.
// A chord needs Ctrl, Alt or Super: Shift alone would take a letter away from every program.
class ShortcutRecorderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Recorders belong to the General tab.")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)

public:
    enum class Outcome { ignored, cancelled, refused, recorded };

    struct Hooks {
        // True while recording: the global shortcuts are let go; false restores them.
        std::function<void(bool suspended)> suspendGrabs;
        std::function<void()> beep;
    };

    using Getter = Shortcut (Preferences::*)() const;
    using Setter = void (Preferences::*)(const Shortcut&);

    ShortcutRecorderModel(Preferences& preferences, Getter getter, Setter setter, Hooks hooks, QObject* parent = nullptr);
    ~ShortcutRecorderModel() override;

    QString label() const;
    bool recording() const { return m_recording; }
    Shortcut shortcut() const;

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
    Preferences& m_preferences;
    Getter m_getter;
    Setter m_setter;
    Hooks m_hooks;
    bool m_recording = false;
};
