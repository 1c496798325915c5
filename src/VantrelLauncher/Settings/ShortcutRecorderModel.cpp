#include "VantrelLauncher/Settings/ShortcutRecorderModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/HotKeys/RecordedKey.h"

#include <QCoreApplication>
#include <QKeyEvent>

ShortcutRecorderModel::ShortcutRecorderModel(Preferences& preferences, Getter getter, Setter setter, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_getter(getter)
    , m_setter(setter)
    , m_hooks(std::move(hooks))
{
}

ShortcutRecorderModel::~ShortcutRecorderModel()
{
    stop();
}

Shortcut ShortcutRecorderModel::shortcut() const
{
    return (m_preferences.*m_getter)();
}

QString ShortcutRecorderModel::label() const
{
    return m_recording ? QStringLiteral("Press keys…") : shortcut().linuxDisplay();
}

void ShortcutRecorderModel::toggle()
{
    if (m_recording)
        stop();
    else
        start();
}

void ShortcutRecorderModel::start()
{
    if (m_recording)
        return;
    m_recording = true;
    QCoreApplication::instance()->installEventFilter(this);
    if (m_hooks.suspendGrabs)
        m_hooks.suspendGrabs(true);
    emit recordingChanged();
    emit changed();
}

void ShortcutRecorderModel::stop()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_hooks.suspendGrabs)
        m_hooks.suspendGrabs(false);
    emit recordingChanged();
    emit changed();
}

ShortcutRecorderModel::Outcome ShortcutRecorderModel::press(std::optional<std::uint32_t> keyCode, int qtKey,
                                                  Qt::KeyboardModifiers modifiers)
{
    if (!m_recording)
        return Outcome::ignored;
    if (qtKey == Qt::Key_Escape) {
        stop();
        return Outcome::cancelled;
    }
    // A modifier on its way to a chord.
    if (RecordedKey::isModifierKey(qtKey))
        return Outcome::ignored;
    const std::uint32_t mask = Shortcut::carbonModifiers(modifiers);
    constexpr std::uint32_t chordModifiers = Shortcut::control | Shortcut::option | Shortcut::command;
    if (!keyCode || !(mask & chordModifiers)) {
        if (m_hooks.beep)
            m_hooks.beep();
        return Outcome::refused;
    }
    // Restore the grabs first: the new shortcut's own registration then replaces them.
    stop();
    (m_preferences.*m_setter)(Shortcut { *keyCode, mask });
    emit changed();
    return Outcome::recorded;
}

bool ShortcutRecorderModel::eventFilter(QObject* watched, QEvent* event)
{
    // Only window-level events: the same press also travels through the items inside.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            press(RecordedKey::keyCode(key->nativeScanCode(), key->key()), key->key(), key->modifiers());
        return true;
    }
    default:
        return false;
    }
}
