/*
 * Runs a small state machine around m_recording: start installs an application-wide event filter
 * and suspends the global grabs, and stop undoes both. While it is on, eventFilter hands key
 * presses to press, which ignores, refuses, cancels or records them. A refusal keeps recording on
 * with a notice; Escape and a recorded chord end it through stop. The shortcut itself is not kept
 * here but read and written in the preferences through m_getter and m_setter.
 */
#include "VantrelLauncher/Settings/ShortcutRecorderModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/HotKeys/RecordedKey.h"
#include "VantrelLauncher/Commands/CommandCatalogue.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// The four named shortcuts, by the labels of the General tab.
const struct {
    const char* name;
    ShortcutRecorderModel::Getter getter;
} namedShortcuts[] {
    { "Open Vantrel", &Preferences::launcherShortcut },
    { "AI on selected text", &Preferences::aiShortcut },
    { "Clipboard history", &Preferences::clipboardShortcut },
    { "Floating note", &Preferences::noteShortcut },
};

} // namespace

ShortcutRecorderModel::ShortcutRecorderModel(Preferences& preferences, Getter getter, Setter setter, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_hotKeys(hooks.hotKeys ? *hooks.hotKeys : HotKeyCenter::shared())
    , m_getter(getter)
    , m_setter(setter)
    , m_hooks(std::move(hooks))
{
    // A refusal can arrive or vanish after recording ends, so problem has to be read again.
    connect(&m_hotKeys, &HotKeyCenter::refusalsChanged, this, &ShortcutRecorderModel::changed);
}

std::optional<QString> ShortcutRecorderModel::usedBy(const Preferences& preferences, const Shortcut& shortcut, Getter own)
{
    for (const auto& named : namedShortcuts) {
        // The recorder's own shortcut is skipped, so recording the same combination again is not a
        // clash.
        if (named.getter != own && (preferences.*named.getter)() == shortcut)
            return QString::fromUtf8(named.name);
    }
    // While switched off, window shortcuts do not count and their combinations can be recorded.
    if (preferences.windowShortcutsEnabled()) {
        for (const CommandCatalogue::WindowShortcut& window : CommandCatalogue::windowShortcuts())
            if (window.shortcut() == shortcut)
                return QStringLiteral("the window shortcut ") + window.layout.title();
    }
    return std::nullopt;
}

ShortcutRecorderModel::~ShortcutRecorderModel()
{
    // A recorder destroyed while recording must still remove its filter and give the grabs back.
    stop();
}

Shortcut ShortcutRecorderModel::shortcut() const
{
    return (m_preferences.*m_getter)();
}

QString ShortcutRecorderModel::problem() const
{
    if (m_recording)
        return {};
    const auto refusal = m_hotKeys.refusal(shortcut());
    if (!refusal)
        return {};
    switch (refusal->kind) {
    case HotKeyError::Kind::taken:
        return QStringLiteral("Taken by another program");
    case HotKeyError::Kind::unknownKey:
        return QStringLiteral("Not on this keyboard layout");
    case HotKeyError::Kind::unavailable:
        return QStringLiteral("Needs an X11 session");
    }
    return {};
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
    // A second start would suspend the grabs twice for one stop.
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
    m_notice.clear();
    // The destructor also comes here, and the application object may already be gone by then.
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
    // Tested before the modifiers, so Ctrl+Escape cancels too and Escape cannot be recorded.
    if (qtKey == Qt::Key_Escape) {
        stop();
        return Outcome::cancelled;
    }
    // A modifier on its way to a chord.
    if (RecordedKey::isModifierKey(qtKey))
        return Outcome::ignored;
    const std::uint32_t mask = Shortcut::carbonModifiers(modifiers);
    if (!keyCode) {
        refuse(QStringLiteral("This key cannot be part of a shortcut."));
        return Outcome::refused;
    }
    if (mask == 0) {
        refuse(QStringLiteral("Hold Ctrl, Alt, Shift or Super with the key."));
        return Outcome::refused;
    }
    // Equality, not a bit test: Shift+A is refused, while Ctrl+Shift+A has a further bit in its
    // mask and goes on.
    if (mask == Shortcut::shift && Shortcut::typesCharacter(*keyCode)) {
        refuse(QStringLiteral("Shift alone would take this key's character away. Add Ctrl, Alt or Super."));
        return Outcome::refused;
    }
    const Shortcut recorded { *keyCode, mask };
    if (const auto other = usedBy(m_preferences, recorded, m_getter)) {
        refuse(recorded.linuxDisplay() + QStringLiteral(" is already used by ") + *other + u'.');
        return Outcome::refused;
    }
    // Restore the grabs first: the new shortcut's own registration then replaces them.
    stop();
    (m_preferences.*m_setter)(recorded);
    // stop sent changed while the preferences still held the old shortcut, so the label needs
    // another signal.
    emit changed();
    return Outcome::recorded;
}

void ShortcutRecorderModel::refuse(const QString& notice)
{
    if (m_hooks.beep)
        m_hooks.beep();
    // Stays until the next refusal or stop.
    m_notice = notice;
    emit changed();
}

bool ShortcutRecorderModel::eventFilter(QObject* watched, QEvent* event)
{
    // Only window-level events: the same press also travels through the items inside.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        // Overrides and releases are swallowed without being examined, so they do not reach the
        // window.
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeats; they are swallowed but not judged, so a refused chord beeps
        // once.
        if (!key->isAutoRepeat())
            press(RecordedKey::keyCode(key->nativeScanCode(), key->key()), key->key(), key->modifiers());
        return true;
    }
    default:
        return false;
    }
}
