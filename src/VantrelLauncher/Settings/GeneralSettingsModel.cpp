/*
 * Keeps the General tab in step with the preferences and with states that change outside the
 * program. The accessibility and login states are cached, and refresh() compares them with fresh
 * readings so that signals go out only on a change. The shortcut recorders live in one array whose
 * order the accessors and the connections share, and starting one stops the rest. Setters write to
 * Preferences, and the change signals come back from there or from refresh().
 */
#include "VantrelLauncher/Settings/GeneralSettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"

#include <QCoreApplication>

// The recorders take their hooks from m_hooks, which is declared before them and so is already
// initialised; the parameter has been moved from by then. The array order is launcher, AI,
// clipboard, note, and the accessors and the connections below rely on it.
GeneralSettingsModel::GeneralSettingsModel(Preferences& preferences, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_hooks(std::move(hooks))
    , m_settings(preferences)
    , m_recorders {
        new ShortcutRecorderModel(preferences, &Preferences::launcherShortcut, &Preferences::setLauncherShortcut, m_hooks.recorder, this),
        new ShortcutRecorderModel(preferences, &Preferences::aiShortcut, &Preferences::setAiShortcut, m_hooks.recorder, this),
        new ShortcutRecorderModel(preferences, &Preferences::clipboardShortcut, &Preferences::setClipboardShortcut, m_hooks.recorder, this),
        new ShortcutRecorderModel(preferences, &Preferences::noteShortcut, &Preferences::setNoteShortcut, m_hooks.recorder, this),
    }
{
    // One recorder at a time: starting one ends the others.
    for (ShortcutRecorderModel* recorder : m_recorders) {
        connect(recorder, &ShortcutRecorderModel::recordingChanged, this, [this, recorder] {
            // Stopping a recorder may raise this signal for that one too; it is no longer
            // recording then, so the chain ends here.
            if (!recorder->recording())
                return;
            for (ShortcutRecorderModel* other : m_recorders) {
                if (other != recorder)
                    other->stop();
            }
        });
    }
    connect(&preferences, &Preferences::launcherShortcutChanged, m_recorders[0], &ShortcutRecorderModel::changed);
    connect(&preferences, &Preferences::aiShortcutChanged, m_recorders[1], &ShortcutRecorderModel::changed);
    connect(&preferences, &Preferences::clipboardShortcutChanged, m_recorders[2], &ShortcutRecorderModel::changed);
    connect(&preferences, &Preferences::noteShortcutChanged, m_recorders[3], &ShortcutRecorderModel::changed);
    connect(&preferences, &Preferences::accentChanged, this, &GeneralSettingsModel::accentChanged);
    connect(&preferences, &Preferences::launchAtLoginChanged, this, &GeneralSettingsModel::refresh);
    // The first readings are stored without a signal. A missing hook counts as not granted.
    m_accessibilityGranted = m_hooks.accessibilityTrusted && m_hooks.accessibilityTrusted();
    m_openAtLogin = m_preferences.launchAtLogin();
}

// Calls stop() on idle recorders too, so stop() has to accept that.
void GeneralSettingsModel::stopRecording()
{
    for (ShortcutRecorderModel* recorder : m_recorders)
        recorder->stop();
}

void GeneralSettingsModel::setUp()
{
    m_setUpExplanation = m_hooks.accessibilityProblem ? m_hooks.accessibilityProblem() : QString();
    if (m_hooks.postNeedsPermissions)
        m_hooks.postNeedsPermissions();
    // Sent even when the granted state is the same, because the explanation uses this signal as
    // well.
    emit accessibilityChanged();
}

void GeneralSettingsModel::refresh()
{
    const bool granted = m_hooks.accessibilityTrusted && m_hooks.accessibilityTrusted();
    if (granted != m_accessibilityGranted) {
        m_accessibilityGranted = granted;
        // Once access is granted, the explanation of what was missing no longer applies.
        if (granted)
            m_setUpExplanation.clear();
        emit accessibilityChanged();
    }
    const bool login = m_preferences.launchAtLogin();
    if (login != m_openAtLogin) {
        m_openAtLogin = login;
        emit openAtLoginChanged();
    }
}

QStringList GeneralSettingsModel::accentNames() const
{
    QStringList names;
    for (const AccentChoice& choice : AccentChoice::allCases()) {
        const QString raw = choice.rawValue();
        // Only the first letter changes: a raw value "blue" would be shown as "Blue".
        names << raw.left(1).toUpper() + raw.mid(1);
    }
    return names;
}

int GeneralSettingsModel::accentIndex() const
{
    return int(AccentChoice::allCases().indexOf(m_preferences.accent()));
}

void GeneralSettingsModel::setAccentIndex(int index)
{
    const QList<AccentChoice> all = AccentChoice::allCases();
    if (index >= 0 && index < all.size())
        m_preferences.setAccent(all[index]);
}

bool GeneralSettingsModel::openAtLogin() const
{
    return m_openAtLogin;
}

// On success refresh() sees the new value and emits. If switching from off to on fails,
// m_openAtLogin stays false and refresh() is silent, so the comparison with the requested true
// emits instead.
void GeneralSettingsModel::setOpenAtLogin(bool open)
{
    m_preferences.setLaunchAtLogin(open);
    refresh();
    // A failed change leaves the file as it was: the switch, which moved, goes back to what the
    // file says.
    if (m_openAtLogin != open)
        emit openAtLoginChanged();
}

QString GeneralSettingsModel::version() const
{
    // QStringLiteral needs a string literal, so the build must define the macro with its quotes.
    return QStringLiteral(VANTREL_VERSION);
}
