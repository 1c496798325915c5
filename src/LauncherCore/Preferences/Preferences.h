#pragma once

#include "LauncherCore/AI/AISelection.h"
#include "LauncherCore/AI/AISettings.h"
#include "LauncherCore/Clipboard/ClipboardSettings.h"
#include "LauncherCore/Dictation/DictationSettings.h"
#include "LauncherCore/Preferences/GeneralSettings.h"
#include "LauncherCore/Preferences/SettingsReader.h"
#include "LauncherCore/Quicklinks/QuicklinkSettings.h"
#include "LauncherCore/Scripts/ScriptSettings.h"
#include "LauncherCore/Snippets/SnippetSettings.h"
#include "LauncherCore/Storage/JSONFileStore.h"
#include "LauncherCore/Storage/Setting.h"
#include "LauncherCore/Windows/WindowSettings.h"

#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <any>
#include <expected>
#include <functional>
#include <type_traits>
#include <utility>

// A settings change that could not be stored. The new value stays in memory.
struct PreferencesError {
    QString message;

    QString description() const { return message; }
};

// The one settings object. Each setting is declared once beside its feature (a `Setting` or a
// `ListFile`); the object holds the values and gives them to callers by declaration (`value`,
// `setValue`, `settingChanged`), and through a property named as the key where the program has
// one. Every plain setting declared is loaded with nothing more; other types are loaded by name.
// Plain and JSON values live in QSettings ("vantrel", "com.vantrel.launcher"; JSON as compact
// text under its key), the five lists in JSON files of the data folder, the login switch in the
// XDG autostart entry.
//
// A setter that receives the value already held does nothing: no write, no signal, no callback.
// Otherwise it stores the value, writes it and emits `settingChanged` and its property's signal;
// the callbacks run from the signals. Values written by hand read as a person means them (0/1 and true/false for switches,
// JSON text as it is). A key or list file that exists but does not decode reads as the default,
// is logged and listed by rejectedSettings(); its data is kept aside ("<key>.broken" in the
// settings, "<file>.broken" beside the file) before it is first overwritten. A settings file
// holding such values or comments is copied whole ("<file>.before-rewrite") before its first
// rewrite. Used from the GUI thread only.
class Preferences : public QObject, public AISelection {
    Q_OBJECT
    Q_PROPERTY(Shortcut launcherShortcut READ launcherShortcut WRITE setLauncherShortcut NOTIFY launcherShortcutChanged)
    Q_PROPERTY(Shortcut aiShortcut READ aiShortcut WRITE setAiShortcut NOTIFY aiShortcutChanged)
    Q_PROPERTY(Shortcut clipboardShortcut READ clipboardShortcut WRITE setClipboardShortcut NOTIFY clipboardShortcutChanged)
    Q_PROPERTY(Shortcut noteShortcut READ noteShortcut WRITE setNoteShortcut NOTIFY noteShortcutChanged)
    Q_PROPERTY(bool windowShortcutsEnabled READ windowShortcutsEnabled WRITE setWindowShortcutsEnabled NOTIFY windowShortcutsEnabledChanged)
    Q_PROPERTY(double windowGap READ windowGap WRITE setWindowGap NOTIFY windowGapChanged)
    Q_PROPERTY(bool snippetExpansionEnabled READ snippetExpansionEnabled WRITE setSnippetExpansionEnabled NOTIFY snippetExpansionEnabledChanged)
    Q_PROPERTY(bool clipboardEnabled READ clipboardEnabled WRITE setClipboardEnabled NOTIFY clipboardEnabledChanged)
    Q_PROPERTY(ClipboardRetention clipboardRetention READ clipboardRetention WRITE setClipboardRetention NOTIFY clipboardRetentionChanged)
    Q_PROPERTY(QStringList clipboardIgnoredApps READ clipboardIgnoredApps WRITE setClipboardIgnoredApps NOTIFY clipboardIgnoredAppsChanged)
    Q_PROPERTY(AccentChoice accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(QString selectedProviderID READ selectedProviderID WRITE setSelectedProviderID NOTIFY selectedProviderIDChanged)
    Q_PROPERTY(QMap<QString, QString> modelByProvider READ modelByProvider WRITE setModelByProvider NOTIFY modelByProviderChanged)
    Q_PROPERTY(QList<AIProvider> customProviders READ customProviders WRITE setCustomProviders NOTIFY customProvidersChanged)
    Q_PROPERTY(QList<Snippet> snippets READ snippets WRITE setSnippets NOTIFY snippetsChanged)
    Q_PROPERTY(QList<Quicklink> quicklinks READ quicklinks WRITE setQuicklinks NOTIFY quicklinksChanged)
    Q_PROPERTY(bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon NOTIFY showMenuBarIconChanged)
    Q_PROPERTY(bool hasOnboarded READ hasOnboarded WRITE setHasOnboarded NOTIFY hasOnboardedChanged)
    Q_PROPERTY(QString scriptsFolder READ scriptsFolder WRITE setScriptsFolder NOTIFY scriptsFolderChanged)
    Q_PROPERTY(bool dictationEnabled READ dictationEnabled WRITE setDictationEnabled NOTIFY dictationEnabledChanged)
    Q_PROPERTY(DictationTrigger dictationTrigger READ dictationTrigger WRITE setDictationTrigger NOTIFY dictationTriggerChanged)
    Q_PROPERTY(QString dictationLocale READ dictationLocale WRITE setDictationLocale NOTIFY dictationLocaleChanged)
    Q_PROPERTY(bool dictationPolish READ dictationPolish WRITE setDictationPolish NOTIFY dictationPolishChanged)
    Q_PROPERTY(bool dictationSounds READ dictationSounds WRITE setDictationSounds NOTIFY dictationSoundsChanged)
    Q_PROPERTY(QList<DictionaryEntry> dictionary READ dictionary WRITE setDictionary NOTIFY dictionaryChanged)
    Q_PROPERTY(QList<AICommand> aiCommands READ aiCommands WRITE setAiCommands NOTIFY aiCommandsChanged)
    Q_PROPERTY(QList<AIAgent> agents READ agents WRITE setAgents NOTIFY agentsChanged)
    Q_PROPERTY(QString selectedAgentID READ selectedAgentID WRITE setSelectedAgentID NOTIFY selectedAgentIDChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)

public:
    using ModelMap = AISelection::ModelMap;
    using ResolvedModel = AISelection::ResolvedModel;
    using Saved = std::expected<void, PreferencesError>;

    // Loads every setting from the current home; tests make one per temporary home.
    explicit Preferences(QObject* parent = nullptr);
    // The process-wide instance, made on first use and kept until the process ends.
    static Preferences& shared();

    // The values that stand in for a missing key, as the settings keys' registered defaults.
    static const QList<std::pair<QString, QVariant>>& registeredDefaults();

    // Any declared setting, read and written by its declaration; a setting needs no accessor of
    // its own. What was set is announced by `settingChanged` with the setting's key and, when the
    // preferences have a property of that name, by the property's signal.
    template <class T>
    T value(const Setting<T>& setting) const
    {
        if (setting.reads == SettingReads::fromFile)
            return readNow(setting);
        if (const auto held = m_values.constFind(setting.key); held != m_values.cend())
            return std::any_cast<const T&>(*held);
        return remember(setting);
    }
    template <class T>
    void setValue(const Setting<T>& setting, const std::type_identity_t<T>& input)
    {
        const T value = setting.normalised(input);
        if (!isStorable(value))
            return;
        if (setting.reads == SettingReads::fromMemory) {
            if (this->value(setting) == value)
                return;
            m_values.insert(setting.key, value);
        }
        writeSetting(setting.key, storedForm(value));
        emit settingChanged(setting.key);
    }

    Shortcut launcherShortcut() const { return value(GeneralSettings::launcherShortcut); }
    void setLauncherShortcut(const Shortcut& value) { setValue(GeneralSettings::launcherShortcut, value); }
    Shortcut aiShortcut() const { return value(GeneralSettings::aiShortcut); }
    void setAiShortcut(const Shortcut& value) { setValue(GeneralSettings::aiShortcut, value); }
    Shortcut clipboardShortcut() const { return value(GeneralSettings::clipboardShortcut); }
    void setClipboardShortcut(const Shortcut& value) { setValue(GeneralSettings::clipboardShortcut, value); }
    Shortcut noteShortcut() const { return value(GeneralSettings::noteShortcut); }
    void setNoteShortcut(const Shortcut& value) { setValue(GeneralSettings::noteShortcut, value); }
    bool windowShortcutsEnabled() const { return value(WindowSettings::shortcutsEnabled); }
    void setWindowShortcutsEnabled(bool value) { setValue(WindowSettings::shortcutsEnabled, value); }
    double windowGap() const { return value(WindowSettings::gap); }
    // A gap that is not a finite number is refused.
    void setWindowGap(double value) { setValue(WindowSettings::gap, value); }
    bool snippetExpansionEnabled() const { return value(SnippetSettings::expansionEnabled); }
    void setSnippetExpansionEnabled(bool value) { setValue(SnippetSettings::expansionEnabled, value); }
    bool clipboardEnabled() const { return value(ClipboardSettings::enabled); }
    void setClipboardEnabled(bool value) { setValue(ClipboardSettings::enabled, value); }
    ClipboardRetention clipboardRetention() const { return value(ClipboardSettings::retention); }
    void setClipboardRetention(ClipboardRetention value) { setValue(ClipboardSettings::retention, value); }
    QStringList clipboardIgnoredApps() const { return value(ClipboardSettings::ignoredApps); }
    void setClipboardIgnoredApps(const QStringList& value) { setValue(ClipboardSettings::ignoredApps, value); }
    AccentChoice accent() const { return value(GeneralSettings::accent); }
    void setAccent(AccentChoice value) { setValue(GeneralSettings::accent, value); }
    QString selectedProviderID() const override { return value(AISettings::selectedProviderID); }
    void setSelectedProviderID(const QString& value) { setValue(AISettings::selectedProviderID, value); }
    ModelMap modelByProvider() const override { return value(AISettings::modelByProvider); }
    void setModelByProvider(const ModelMap& value) { setValue(AISettings::modelByProvider, value); }
    QList<AIProvider> customProviders() const override { return value(AISettings::customProviders); }
    void setCustomProviders(const QList<AIProvider>& value) { setValue(AISettings::customProviders, value); }
    bool showMenuBarIcon() const { return value(GeneralSettings::showMenuBarIcon); }
    void setShowMenuBarIcon(bool value) { setValue(GeneralSettings::showMenuBarIcon, value); }
    bool hasOnboarded() const { return value(GeneralSettings::hasOnboarded); }
    void setHasOnboarded(bool value) { setValue(GeneralSettings::hasOnboarded, value); }
    QString scriptsFolder() const { return value(ScriptSettings::folder); }
    void setScriptsFolder(const QString& value) { setValue(ScriptSettings::folder, value); }
    bool dictationEnabled() const { return value(DictationSettings::enabled); }
    void setDictationEnabled(bool value) { setValue(DictationSettings::enabled, value); }
    DictationTrigger dictationTrigger() const { return value(DictationSettings::trigger); }
    void setDictationTrigger(DictationTrigger value) { setValue(DictationSettings::trigger, value); }
    QString dictationLocale() const { return value(DictationSettings::locale); }
    void setDictationLocale(const QString& value) { setValue(DictationSettings::locale, value); }
    bool dictationPolish() const { return value(DictationSettings::polish); }
    void setDictationPolish(bool value) { setValue(DictationSettings::polish, value); }
    bool dictationSounds() const { return value(DictationSettings::sounds); }
    void setDictationSounds(bool value) { setValue(DictationSettings::sounds, value); }
    QString selectedAgentID() const override { return value(AISettings::selectedAgentID); }
    void setSelectedAgentID(const QString& value) override { setValue(AISettings::selectedAgentID, value); }

    // List setters answer whether the file was saved; on failure the new list stays in memory
    // and `saveFailed` tells the views.
    QList<Snippet> snippets() const { return m_snippets.value; }
    Saved setSnippets(const QList<Snippet>& value) { return assign(m_snippets, value, &Preferences::snippetsChanged); }
    QList<Quicklink> quicklinks() const { return m_quicklinks.value; }
    Saved setQuicklinks(const QList<Quicklink>& value) { return assign(m_quicklinks, value, &Preferences::quicklinksChanged); }
    QList<DictionaryEntry> dictionary() const { return m_dictionary.value; }
    Saved setDictionary(const QList<DictionaryEntry>& value) { return assign(m_dictionary, value, &Preferences::dictionaryChanged); }
    QList<AICommand> aiCommands() const { return m_aiCommands.value; }
    Saved setAiCommands(const QList<AICommand>& value) { return assign(m_aiCommands, value, &Preferences::aiCommandsChanged); }
    QList<AIAgent> agents() const override { return m_agents.value; }
    Saved setAgents(const QList<AIAgent>& value) { return assign(m_agents, value, &Preferences::agentsChanged); }

    // Whether the autostart entry is there and switched on; setting it writes or removes the entry.
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool value);

    // The microphone level saved by the microphone-mute command; 0 when none was saved or the
    // stored value is no integer.
    int lastInputVolume() const { return value(GeneralSettings::lastInputVolume); }
    void setLastInputVolume(int value) { setValue(GeneralSettings::lastInputVolume, value); }

    // The version of the onboarding the user finished; 0 when none was stored or the stored
    // value is no integer.
    int onboardingVersion() const { return value(GeneralSettings::onboardingVersion); }
    void setOnboardingVersion(int value) { setValue(GeneralSettings::onboardingVersion, value); }

    // The non-empty written forms of the dictionary, in order.
    QStringList dictationVocabulary() const;
    // Settings keys whose stored value could not be read at load, sorted.
    const QStringList& rejectedSettings() const { return m_rejectedSettings; }

    // Installed by the application; each runs after its settings changed and were written.
    std::function<void()> onShortcutsChanged;
    std::function<void()> onSnippetsChanged;
    std::function<void()> onMenuBarChanged;
    std::function<void()> onDictationChanged;

signals:
    void launcherShortcutChanged();
    void aiShortcutChanged();
    void clipboardShortcutChanged();
    void noteShortcutChanged();
    void windowShortcutsEnabledChanged();
    void windowGapChanged();
    void snippetExpansionEnabledChanged();
    void clipboardEnabledChanged();
    void clipboardRetentionChanged();
    void clipboardIgnoredAppsChanged();
    void accentChanged();
    void selectedProviderIDChanged();
    void modelByProviderChanged();
    void customProvidersChanged();
    void snippetsChanged();
    void quicklinksChanged();
    void showMenuBarIconChanged();
    void hasOnboardedChanged();
    void scriptsFolderChanged();
    void dictationEnabledChanged();
    void dictationTriggerChanged();
    void dictationLocaleChanged();
    void dictationPolishChanged();
    void dictationSoundsChanged();
    void dictionaryChanged();
    void aiCommandsChanged();
    void agentsChanged();
    void selectedAgentIDChanged();
    void launchAtLoginChanged();
    // A setting was set to a new value (a setting read from the file: was written).
    void settingChanged(const QString& key);
    // A change the user made could not be stored; the text says what and why.
    void saveFailed(const QString& description);

private:
    using Changed = void (Preferences::*)();

    // A list and the file it is kept in.
    template <class T>
    struct StoredList {
        explicit StoredList(const ListFile<T>& file);
        void load() { value = store.load(file.fallback); }
        const ListFile<T>& file;
        JSONFileStore<QList<T>> store;
        QList<T> value;
    };

    void load();
    void callCallbacksOnChange();

    template <class T>
    Saved assign(StoredList<T>& list, const QList<T>& value, Changed changed)
    {
        if (list.value == value)
            return {};
        list.value = value;
        const Saved saved = saveList(list.store.save(list.value));
        emit(this->*changed)();
        return saved;
    }

    // A setting read from the file on every call. A stored value that does not decode reads as
    // the default and is left where it is until the next write.
    template <class T>
    T readNow(const Setting<T>& setting) const
    {
        QHash<QString, QVariant> broken;
        QHash<QString, QVariant> handWritten;
        return SettingsReader(broken, handWritten).value(setting);
    }
    // Reads a setting held in memory that was not read at load (declared later) and keeps it.
    template <class T>
    T remember(const Setting<T>& setting) const
    {
        SettingsReader read(m_broken, m_handWritten);
        T value = read.value(setting);
        m_values.insert(setting.key, value);
        noteRejected(read.fileName());
        return value;
    }
    // Lists the keys found unreadable so far and says so once.
    void noteRejected(const QString& fileName) const;
    // Announces a change of a setting through the property named as its key, if there is one.
    void announceByProperty(const QString& key);

    // Stores a value of QSettings under `key`, keeping a broken predecessor aside first.
    void writeSetting(const QString& key, const QVariant& value);
    void keepSettingsFileAside();
    Saved saveList(const std::expected<void, QString>& saved);

    // The values of the settings held in memory, by key, each of its setting's type.
    mutable QHash<QString, std::any> m_values;
    // Each property's change signal, by the property's name.
    QHash<QString, QMetaMethod> m_propertySignals;

    StoredList<Snippet> m_snippets { SnippetSettings::snippets };
    StoredList<Quicklink> m_quicklinks { QuicklinkSettings::quicklinks };
    StoredList<DictionaryEntry> m_dictionary { DictationSettings::dictionary };
    StoredList<AICommand> m_aiCommands { AISettings::aiCommands };
    StoredList<AIAgent> m_agents { AISettings::agents };

    // Raw data of keys that did not decode when read, kept aside on their first write. Mutable
    // as a setting declared after the load is read on its first use.
    mutable QHash<QString, QVariant> m_broken;
    mutable QStringList m_rejectedSettings;
    // Values read from the settings file's text, in the form to write them back in.
    mutable QHash<QString, QVariant> m_handWritten;
    // The settings file to copy aside before the first write; empty once done or not needed.
    mutable QString m_settingsFileToKeep;
    // Whether this object has rewritten the settings file: unreadable values found after that
    // are no longer in the file as the user left it.
    bool m_fileRewritten = false;
};
