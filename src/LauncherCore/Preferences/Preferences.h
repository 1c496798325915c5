#pragma once

#include "LauncherCore/AI/AIAgent.h"
#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Dictation/DictionaryEntry.h"
#include "LauncherCore/Preferences/AccentChoice.h"
#include "LauncherCore/Preferences/ClipboardRetention.h"
#include "LauncherCore/Preferences/DictationTrigger.h"
#include "LauncherCore/Preferences/Shortcut.h"
#include "LauncherCore/Quicklinks/Quicklink.h"
#include "LauncherCore/Snippets/Snippet.h"
#include "LauncherCore/Storage/JSONFileStore.h"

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

// The one settings object. Plain and JSON values live in QSettings ("vantrel",
// "com.vantrel.launcher"; JSON as compact text under its key), the five lists in JSON files of the
// data folder, the login switch in the XDG autostart entry.
//
// A setter that receives the value already held does nothing: no write, no signal, no callback.
// Otherwise it stores the value, writes it, emits its signal and then calls its callback, if any.
// Values written by hand read as a person means them (0/1 and true/false for switches, JSON text
// as it is). A key or list file that exists but does not decode reads as the default, is logged
// and listed by rejectedSettings(); its data is kept aside ("<key>.broken" in the settings,
// "<file>.broken" beside the file) before it is first overwritten. A settings file holding
// such values or comments is copied whole ("<file>.before-rewrite") before its first rewrite.
// Used from the GUI thread only.
class Preferences : public QObject {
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
    using ModelMap = QMap<QString, QString>;
    using Saved = std::expected<void, PreferencesError>;

    struct ResolvedModel {
        AIProvider provider;
        QString model;
    };

    // Loads every setting from the current home; tests make one per temporary home.
    explicit Preferences(QObject* parent = nullptr);
    // The process-wide instance, made on first use and kept until the process ends.
    static Preferences& shared();

    // The values that stand in for a missing key, as the settings keys' registered defaults.
    static const QList<std::pair<QString, QVariant>>& registeredDefaults();

    Shortcut launcherShortcut() const { return m_launcherShortcut; }
    Shortcut aiShortcut() const { return m_aiShortcut; }
    Shortcut clipboardShortcut() const { return m_clipboardShortcut; }
    Shortcut noteShortcut() const { return m_noteShortcut; }
    bool windowShortcutsEnabled() const { return m_windowShortcutsEnabled; }
    double windowGap() const { return m_windowGap; }
    bool snippetExpansionEnabled() const { return m_snippetExpansionEnabled; }
    bool clipboardEnabled() const { return m_clipboardEnabled; }
    ClipboardRetention clipboardRetention() const { return m_clipboardRetention; }
    QStringList clipboardIgnoredApps() const { return m_clipboardIgnoredApps; }
    AccentChoice accent() const { return m_accent; }
    QString selectedProviderID() const { return m_selectedProviderID; }
    ModelMap modelByProvider() const { return m_modelByProvider; }
    QList<AIProvider> customProviders() const { return m_customProviders; }
    QList<Snippet> snippets() const { return m_snippets; }
    QList<Quicklink> quicklinks() const { return m_quicklinks; }
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }
    bool hasOnboarded() const { return m_hasOnboarded; }
    QString scriptsFolder() const { return m_scriptsFolder; }
    bool dictationEnabled() const { return m_dictationEnabled; }
    DictationTrigger dictationTrigger() const { return m_dictationTrigger; }
    QString dictationLocale() const { return m_dictationLocale; }
    bool dictationPolish() const { return m_dictationPolish; }
    bool dictationSounds() const { return m_dictationSounds; }
    QList<DictionaryEntry> dictionary() const { return m_dictionary; }
    QList<AICommand> aiCommands() const { return m_aiCommands; }
    QList<AIAgent> agents() const { return m_agents; }
    QString selectedAgentID() const { return m_selectedAgentID; }

    void setLauncherShortcut(const Shortcut& value);
    void setAiShortcut(const Shortcut& value);
    void setClipboardShortcut(const Shortcut& value);
    void setNoteShortcut(const Shortcut& value);
    void setWindowShortcutsEnabled(bool value);
    // A gap that is not a finite number is refused.
    void setWindowGap(double value);
    void setSnippetExpansionEnabled(bool value);
    void setClipboardEnabled(bool value);
    void setClipboardRetention(ClipboardRetention value);
    void setClipboardIgnoredApps(const QStringList& value);
    void setAccent(AccentChoice value);
    void setSelectedProviderID(const QString& value);
    void setModelByProvider(const ModelMap& value);
    void setCustomProviders(const QList<AIProvider>& value);
    // List setters answer whether the file was saved; on failure the new list stays in memory
    // and `saveFailed` tells the views.
    Saved setSnippets(const QList<Snippet>& value);
    Saved setQuicklinks(const QList<Quicklink>& value);
    void setShowMenuBarIcon(bool value);
    void setHasOnboarded(bool value);
    void setScriptsFolder(const QString& value);
    void setDictationEnabled(bool value);
    void setDictationTrigger(DictationTrigger value);
    void setDictationLocale(const QString& value);
    void setDictationPolish(bool value);
    void setDictationSounds(bool value);
    Saved setDictionary(const QList<DictionaryEntry>& value);
    Saved setAiCommands(const QList<AICommand>& value);
    Saved setAgents(const QList<AIAgent>& value);
    void setSelectedAgentID(const QString& value);

    // Whether the autostart entry is there and switched on; setting it writes or removes the entry.
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool value);

    // The microphone level saved by the microphone-mute command ("lastInputVolume"); 0 when
    // none was saved or the stored value is no integer.
    int lastInputVolume() const;
    void setLastInputVolume(int value);

    // The agent named by selectedAgentID, else the first agent, else the general agent.
    AIAgent selectedAgent() const;
    // The preset or custom provider named by selectedProviderID, else the first preset.
    AIProvider selectedProvider() const;
    // Providers that can answer: those needing a key while the keyring holds one, the others
    // once a model is chosen for them.
    QList<AIProvider> configuredProviders() const;
    // The chosen model for the provider, else its default model.
    QString model(const AIProvider& provider) const;
    // The provider and model a command or agent runs with: a model is used only with the provider
    // it was named for.
    ResolvedModel resolve(const QString& providerID, const QString& model) const;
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
    void load();
    QList<AIProvider> candidateProviders() const;

    // Stores a value of QSettings under `key`, keeping a broken predecessor aside first.
    void writeSetting(const QString& key, const QVariant& value);
    void keepSettingsFileAside();
    void writeJson(const QString& key, const QJsonValue& json);
    template <class T>
    Saved saveList(const JSONFileStore<QList<T>>& store, const QList<T>& list);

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
    QList<Snippet> m_snippets;
    QList<Quicklink> m_quicklinks;
    bool m_showMenuBarIcon = true;
    bool m_hasOnboarded = false;
    QString m_scriptsFolder;
    bool m_dictationEnabled = true;
    DictationTrigger m_dictationTrigger;
    QString m_dictationLocale;
    bool m_dictationPolish = false;
    bool m_dictationSounds = true;
    QList<DictionaryEntry> m_dictionary;
    QList<AICommand> m_aiCommands;
    QList<AIAgent> m_agents;
    QString m_selectedAgentID;

    JSONFileStore<QList<Snippet>> m_snippetStore;
    JSONFileStore<QList<Quicklink>> m_quicklinkStore;
    JSONFileStore<QList<DictionaryEntry>> m_dictionaryStore;
    JSONFileStore<QList<AICommand>> m_commandStore;
    JSONFileStore<QList<AIAgent>> m_agentStore;

    // Raw data of keys that did not decode at load, kept aside on their first write.
    QHash<QString, QVariant> m_broken;
    QStringList m_rejectedSettings;
    // Values read from the settings file's text, in the form to write them back in.
    QHash<QString, QVariant> m_handWritten;
    // The settings file to copy aside before the first write; empty once done or not needed.
    QString m_settingsFileToKeep;
};
