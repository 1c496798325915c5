#pragma once

#include "LauncherCore/AI/AISelection.h"
#include "LauncherCore/AI/AISettings.h"
#include "LauncherCore/Clipboard/ClipboardSettings.h"
#include "LauncherCore/Dictation/DictationSettings.h"
#include "LauncherCore/Preferences/GeneralSettings.h"
#include "LauncherCore/Quicklinks/QuicklinkSettings.h"
#include "LauncherCore/Scripts/ScriptSettings.h"
#include "LauncherCore/Snippets/SnippetSettings.h"
#include "LauncherCore/Storage/JSONFileStore.h"
#include "LauncherCore/Storage/Setting.h"
#include "LauncherCore/Windows/WindowSettings.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <expected>
#include <functional>
#include <utility>

// A settings change that could not be stored. The new value stays in memory.
struct PreferencesError {
    QString message;

    QString description() const { return message; }
};

// The one settings object. Each setting is declared once beside its feature (a `Setting` or a
// `ListFile`); the object holds the values and gives them to callers and views as properties.
// Plain and JSON values live in QSettings ("vantrel", "com.vantrel.launcher"; JSON as compact
// text under its key), the five lists in JSON files of the data folder, the login switch in the
// XDG autostart entry.
//
// A setter that receives the value already held does nothing: no write, no signal, no callback.
// Otherwise it stores the value, writes it and emits its signal; the callbacks run from the
// signals. Values written by hand read as a person means them (0/1 and true/false for switches,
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

    Shortcut launcherShortcut() const { return m_launcherShortcut; }
    void setLauncherShortcut(const Shortcut& value) { assign(GeneralSettings::launcherShortcut, m_launcherShortcut, value, &Preferences::launcherShortcutChanged); }
    Shortcut aiShortcut() const { return m_aiShortcut; }
    void setAiShortcut(const Shortcut& value) { assign(GeneralSettings::aiShortcut, m_aiShortcut, value, &Preferences::aiShortcutChanged); }
    Shortcut clipboardShortcut() const { return m_clipboardShortcut; }
    void setClipboardShortcut(const Shortcut& value) { assign(GeneralSettings::clipboardShortcut, m_clipboardShortcut, value, &Preferences::clipboardShortcutChanged); }
    Shortcut noteShortcut() const { return m_noteShortcut; }
    void setNoteShortcut(const Shortcut& value) { assign(GeneralSettings::noteShortcut, m_noteShortcut, value, &Preferences::noteShortcutChanged); }
    bool windowShortcutsEnabled() const { return m_windowShortcutsEnabled; }
    void setWindowShortcutsEnabled(bool value) { assign(WindowSettings::shortcutsEnabled, m_windowShortcutsEnabled, value, &Preferences::windowShortcutsEnabledChanged); }
    double windowGap() const { return m_windowGap; }
    // A gap that is not a finite number is refused.
    void setWindowGap(double value) { assign(WindowSettings::gap, m_windowGap, value, &Preferences::windowGapChanged); }
    bool snippetExpansionEnabled() const { return m_snippetExpansionEnabled; }
    void setSnippetExpansionEnabled(bool value) { assign(SnippetSettings::expansionEnabled, m_snippetExpansionEnabled, value, &Preferences::snippetExpansionEnabledChanged); }
    bool clipboardEnabled() const { return m_clipboardEnabled; }
    void setClipboardEnabled(bool value) { assign(ClipboardSettings::enabled, m_clipboardEnabled, value, &Preferences::clipboardEnabledChanged); }
    ClipboardRetention clipboardRetention() const { return m_clipboardRetention; }
    void setClipboardRetention(ClipboardRetention value) { assign(ClipboardSettings::retention, m_clipboardRetention, value, &Preferences::clipboardRetentionChanged); }
    QStringList clipboardIgnoredApps() const { return m_clipboardIgnoredApps; }
    void setClipboardIgnoredApps(const QStringList& value) { assign(ClipboardSettings::ignoredApps, m_clipboardIgnoredApps, value, &Preferences::clipboardIgnoredAppsChanged); }
    AccentChoice accent() const { return m_accent; }
    void setAccent(AccentChoice value) { assign(GeneralSettings::accent, m_accent, value, &Preferences::accentChanged); }
    QString selectedProviderID() const override { return m_selectedProviderID; }
    void setSelectedProviderID(const QString& value) { assign(AISettings::selectedProviderID, m_selectedProviderID, value, &Preferences::selectedProviderIDChanged); }
    ModelMap modelByProvider() const override { return m_modelByProvider; }
    void setModelByProvider(const ModelMap& value) { assign(AISettings::modelByProvider, m_modelByProvider, value, &Preferences::modelByProviderChanged); }
    QList<AIProvider> customProviders() const override { return m_customProviders; }
    void setCustomProviders(const QList<AIProvider>& value) { assign(AISettings::customProviders, m_customProviders, value, &Preferences::customProvidersChanged); }
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }
    void setShowMenuBarIcon(bool value) { assign(GeneralSettings::showMenuBarIcon, m_showMenuBarIcon, value, &Preferences::showMenuBarIconChanged); }
    bool hasOnboarded() const { return m_hasOnboarded; }
    void setHasOnboarded(bool value) { assign(GeneralSettings::hasOnboarded, m_hasOnboarded, value, &Preferences::hasOnboardedChanged); }
    QString scriptsFolder() const { return m_scriptsFolder; }
    void setScriptsFolder(const QString& value) { assign(ScriptSettings::folder, m_scriptsFolder, value, &Preferences::scriptsFolderChanged); }
    bool dictationEnabled() const { return m_dictationEnabled; }
    void setDictationEnabled(bool value) { assign(DictationSettings::enabled, m_dictationEnabled, value, &Preferences::dictationEnabledChanged); }
    DictationTrigger dictationTrigger() const { return m_dictationTrigger; }
    void setDictationTrigger(DictationTrigger value) { assign(DictationSettings::trigger, m_dictationTrigger, value, &Preferences::dictationTriggerChanged); }
    QString dictationLocale() const { return m_dictationLocale; }
    void setDictationLocale(const QString& value) { assign(DictationSettings::locale, m_dictationLocale, value, &Preferences::dictationLocaleChanged); }
    bool dictationPolish() const { return m_dictationPolish; }
    void setDictationPolish(bool value) { assign(DictationSettings::polish, m_dictationPolish, value, &Preferences::dictationPolishChanged); }
    bool dictationSounds() const { return m_dictationSounds; }
    void setDictationSounds(bool value) { assign(DictationSettings::sounds, m_dictationSounds, value, &Preferences::dictationSoundsChanged); }
    QString selectedAgentID() const override { return m_selectedAgentID; }
    void setSelectedAgentID(const QString& value) override { assign(AISettings::selectedAgentID, m_selectedAgentID, value, &Preferences::selectedAgentIDChanged); }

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
    int lastInputVolume() const { return readNow(GeneralSettings::lastInputVolume); }
    void setLastInputVolume(int value) { writeNow(GeneralSettings::lastInputVolume, value); }

    // The version of the onboarding the user finished; 0 when none was stored or the stored
    // value is no integer.
    int onboardingVersion() const { return readNow(GeneralSettings::onboardingVersion); }
    void setOnboardingVersion(int value) { writeNow(GeneralSettings::onboardingVersion, value); }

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

    // The one path every setter takes: normalise, compare, keep, write, announce.
    template <class T>
    void assign(const Setting<T>& setting, T& field, const T& input, Changed changed)
    {
        const T value = setting.normalised(input);
        if (!isStorable(value) || field == value)
            return;
        field = value;
        writeSetting(setting.key, storedForm(field));
        emit(this->*changed)();
    }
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

    // Settings not held but read from the file on every call, as something else in the process
    // may write them; written on every call too. A stored value that is no number reads as the
    // default and is left where it is until the next write.
    int readNow(const Setting<int>& setting) const;
    void writeNow(const Setting<int>& setting, int value);

    // Stores a value of QSettings under `key`, keeping a broken predecessor aside first.
    void writeSetting(const QString& key, const QVariant& value);
    void keepSettingsFileAside();
    Saved saveList(const std::expected<void, QString>& saved);

    Shortcut m_launcherShortcut;
    Shortcut m_aiShortcut;
    Shortcut m_clipboardShortcut;
    Shortcut m_noteShortcut;
    bool m_windowShortcutsEnabled = true;
    double m_windowGap = 0;
    bool m_snippetExpansionEnabled = true;
    bool m_clipboardEnabled = true;
    ClipboardRetention m_clipboardRetention;
    QStringList m_clipboardIgnoredApps;
    AccentChoice m_accent;
    QString m_selectedProviderID;
    ModelMap m_modelByProvider;
    QList<AIProvider> m_customProviders;
    bool m_showMenuBarIcon = true;
    bool m_hasOnboarded = false;
    QString m_scriptsFolder;
    bool m_dictationEnabled = true;
    DictationTrigger m_dictationTrigger;
    QString m_dictationLocale;
    bool m_dictationPolish = false;
    bool m_dictationSounds = true;
    QString m_selectedAgentID;

    StoredList<Snippet> m_snippets { SnippetSettings::snippets };
    StoredList<Quicklink> m_quicklinks { QuicklinkSettings::quicklinks };
    StoredList<DictionaryEntry> m_dictionary { DictationSettings::dictionary };
    StoredList<AICommand> m_aiCommands { AISettings::aiCommands };
    StoredList<AIAgent> m_agents { AISettings::agents };

    // Raw data of keys that did not decode at load, kept aside on their first write.
    QHash<QString, QVariant> m_broken;
    QStringList m_rejectedSettings;
    // Values read from the settings file's text, in the form to write them back in.
    QHash<QString, QVariant> m_handWritten;
    // The settings file to copy aside before the first write; empty once done or not needed.
    QString m_settingsFileToKeep;
};
