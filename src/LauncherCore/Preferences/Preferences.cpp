#include "LauncherCore/Preferences/Preferences.h"

#include "LauncherCore/Clipboard/ClipboardRecorder.h"

#include "LauncherCore/Preferences/AutostartEntry.h"
#include "LauncherCore/Scripts/ScriptCommand.h"
#include "LauncherCore/Storage/Keychain.h"
#include "LauncherCore/Storage/LauncherPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>

#include <cmath>

Q_LOGGING_CATEGORY(lcPreferences, "com.vantrel.launcher.preferences")

namespace {

const QString organization = QStringLiteral("vantrel");
const QString application = QStringLiteral("com.vantrel.launcher");

namespace Key {
const QString launcherShortcut = QStringLiteral("launcherShortcut");
const QString aiShortcut = QStringLiteral("aiShortcut");
const QString clipboardShortcut = QStringLiteral("clipboardShortcut");
const QString noteShortcut = QStringLiteral("noteShortcut");
const QString windowShortcutsEnabled = QStringLiteral("windowShortcutsEnabled");
const QString windowGap = QStringLiteral("windowGap");
const QString snippetExpansionEnabled = QStringLiteral("snippetExpansionEnabled");
const QString clipboardEnabled = QStringLiteral("clipboardEnabled");
const QString clipboardRetention = QStringLiteral("clipboardRetention");
const QString clipboardIgnoredApps = QStringLiteral("clipboardIgnoredApps");
const QString accent = QStringLiteral("accent");
const QString selectedProviderID = QStringLiteral("selectedProviderID");
const QString modelByProvider = QStringLiteral("modelByProvider");
const QString customProviders = QStringLiteral("customProviders");
const QString showMenuBarIcon = QStringLiteral("showMenuBarIcon");
const QString hasOnboarded = QStringLiteral("hasOnboarded");
const QString scriptsFolder = QStringLiteral("scriptsFolder");
const QString dictationEnabled = QStringLiteral("dictationEnabled");
const QString dictationTrigger = QStringLiteral("dictationTrigger");
const QString dictationLocale = QStringLiteral("dictationLocale");
const QString dictationPolish = QStringLiteral("dictationPolish");
const QString dictationSounds = QStringLiteral("dictationSounds");
const QString selectedAgentID = QStringLiteral("selectedAgentID");
} // namespace Key

// The macOS identifiers stay so a settings file carried over keeps meaning the same; the Linux
// password managers follow.
const QStringList defaultIgnoredApps = [] {
    QStringList ids { QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.1password.1password"),
                      QStringLiteral("com.bitwarden.desktop"), QStringLiteral("com.apple.keychainaccess"),
                      QStringLiteral("com.apple.Passwords") };
    for (const QString& id : ClipboardRecorder::linuxPasswordManagers())
        if (!ids.contains(id))
            ids.append(id);
    return ids;
}();

QVariant registeredDefault(const QString& key)
{
    for (const auto& [name, value] : Preferences::registeredDefaults())
        if (name == key)
            return value;
    return {};
}

// Compact JSON text of any JSON value, a bare string or number included.
QString compactJson(const QJsonValue& json)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray { json }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QJsonValue> parseJson(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// The values of the settings file's general section as they stand in the text, for values a
// person wrote by hand: QSettings drops their quotes and splits them at commas.
struct RawSettings {
    QHash<QString, QString> values;
    bool hasComments = false;
};

RawSettings readRawSettings(const QString& path)
{
    RawSettings raw;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return raw;
    bool general = true;
    for (const QByteArray& bytes : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) {
            raw.hasComments = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            general = line == QLatin1String("[General]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (general && equals > 0)
            raw.values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return raw;
}

// Reads the stored settings the way they come back from QSettings (typed while the process wrote
// them, as text once read from the file) and the way a person writes them by hand: 0 and 1 for
// switches, JSON text as it is, a bare word for a JSON text value. Anything else is broken data.
class SettingsReader {
public:
    // `handWritten` receives, for each value read from the file's own text, the form QSettings
    // stores it in, to be written in its place: QSettings would write back the pieces it made.
    SettingsReader(QHash<QString, QVariant>& broken, QHash<QString, QVariant>& handWritten)
        : m_broken(broken), m_handWritten(handWritten), m_raw(readRawSettings(m_settings.fileName()))
    {
    }

    bool hasComments() const { return m_raw.hasComments; }
    QString fileName() const { return m_settings.fileName(); }

    bool boolean(const QString& key, bool fallback)
    {
        return read<bool>(key, fallback, [](const QVariant& value) -> std::optional<bool> {
            if (value.typeId() == QMetaType::Bool)
                return value.toBool();
            if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
                if (value.toLongLong() == 0 || value.toLongLong() == 1)
                    return value.toLongLong() == 1;
            }
            if (value.typeId() == QMetaType::QString) {
                const QString text = value.toString().trimmed();
                if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
                    return true;
                if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
                    return false;
            }
            return std::nullopt;
        });
    }

    double number(const QString& key, double fallback)
    {
        return read<double>(key, fallback, [](const QVariant& value) -> std::optional<double> {
            const int type = value.typeId();
            if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong
                && type != QMetaType::QString)
                return std::nullopt;
            bool ok = false;
            const double number = value.toDouble(&ok);
            return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
        });
    }

    QString text(const QString& key, const QString& fallback)
    {
        return read<QString>(key, fallback, [](const QVariant& value) -> std::optional<QString> {
            if (value.typeId() == QMetaType::QString)
                return value.toString();
            return std::nullopt;
        });
    }

    QStringList textList(const QString& key, const QStringList& fallback)
    {
        // A JSON list of texts written by hand, which QSettings would split at its commas; a list
        // in brackets that is not one is broken, not a list of its pieces.
        if (const auto raw = m_raw.values.constFind(key); raw != m_raw.values.cend() && raw->startsWith(QLatin1Char('['))) {
            if (const auto json = parseJson(*raw); json && json->isArray()) {
                if (auto list = JsonCoder<QStringList>::decode(*json)) {
                    m_handWritten.insert(key, QVariant::fromValue(*list));
                    return *list;
                }
            }
            m_broken.insert(key, m_settings.value(key));
            return fallback;
        }
        return read<QStringList>(key, fallback, [](const QVariant& value) -> std::optional<QStringList> {
            if (!value.isValid())
                return QStringList(); // how the settings file writes an empty list
            if (value.typeId() == QMetaType::QStringList)
                return value.toStringList();
            if (value.typeId() == QMetaType::QString)
                return QStringList { value.toString() }; // a one-element list reads back as text
            return std::nullopt;
        });
    }

    template <class T>
    T json(const QString& key, const std::function<T()>& fallback)
    {
        std::optional<T> decoded;
        if (!m_settings.contains(key))
            return fallback();
        const QVariant value = m_settings.value(key);
        QStringList texts;
        if (value.typeId() == QMetaType::QString)
            texts << value.toString();
        else if (value.typeId() == QMetaType::QByteArray)
            texts << QString::fromUtf8(value.toByteArray());
        const qsizetype readBySettings = texts.size();
        // As written in the file: JSON whose quotes and commas QSettings took apart.
        if (const auto raw = m_raw.values.constFind(key); raw != m_raw.values.cend())
            texts << *raw;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // A bare word stands for a JSON text ("accent=pink").
            const std::optional<QJsonValue> json = parseJson(texts[i]);
            decoded = JsonCoder<T>::decode(json.value_or(QJsonValue(texts[i])));
            if (!decoded)
                continue;
            if (!json || i >= readBySettings)
                m_handWritten.insert(key, compactJson(JsonCoder<T>::encode(*decoded)));
            return std::move(*decoded);
        }
        m_broken.insert(key, value);
        return fallback();
    }

private:
    template <class T, class Decode>
    T read(const QString& key, const T& fallback, Decode decode)
    {
        if (!m_settings.contains(key))
            return fallback;
        const QVariant value = m_settings.value(key);
        if (std::optional<T> decoded = decode(value))
            return std::move(*decoded);
        m_broken.insert(key, value);
        return fallback;
    }

    QSettings m_settings { organization, application };
    QHash<QString, QVariant>& m_broken;
    QHash<QString, QVariant>& m_handWritten;
    RawSettings m_raw;
};

QString describe(QSettings::Status status)
{
    return status == QSettings::AccessError ? QStringLiteral("the settings file is not writable")
                                            : QStringLiteral("the settings file could not be written");
}

} // namespace

Preferences::Preferences(QObject* parent)
    : QObject(parent)
    , m_snippetStore(LauncherPaths::file(QStringLiteral("snippets.json")))
    , m_quicklinkStore(LauncherPaths::file(QStringLiteral("quicklinks.json")))
    , m_dictionaryStore(LauncherPaths::file(QStringLiteral("dictionary.json")))
    , m_commandStore(LauncherPaths::file(QStringLiteral("ai-commands.json")))
    , m_agentStore(LauncherPaths::file(QStringLiteral("ai-agents.json")))
{
    load();
}

Preferences& Preferences::shared()
{
    // Never destroyed: callbacks and views may still read it while the application shuts down.
    static Preferences* instance = new Preferences();
    return *instance;
}

const QList<std::pair<QString, QVariant>>& Preferences::registeredDefaults()
{
    static const QList<std::pair<QString, QVariant>> defaults {
        { Key::windowShortcutsEnabled, true }, { Key::snippetExpansionEnabled, true },
        { Key::clipboardEnabled, true },       { Key::windowGap, 0.0 },
        { Key::showMenuBarIcon, true },        { Key::selectedProviderID, QStringLiteral("anthropic") },
        { Key::dictationEnabled, true },       { Key::dictationSounds, true },
        { Key::dictationPolish, false },
    };
    return defaults;
}

void Preferences::load()
{
    SettingsReader read(m_broken, m_handWritten);
    const auto fixed = [](auto value) { return [value] { return value; }; };
    m_launcherShortcut = read.json<Shortcut>(Key::launcherShortcut, fixed(Shortcut { 49, Shortcut::option }));
    m_aiShortcut = read.json<Shortcut>(Key::aiShortcut, fixed(Shortcut { 49, Shortcut::option | Shortcut::shift }));
    m_clipboardShortcut = read.json<Shortcut>(Key::clipboardShortcut, fixed(Shortcut { 9, Shortcut::command | Shortcut::shift }));
    m_noteShortcut = read.json<Shortcut>(Key::noteShortcut, fixed(Shortcut { 45, Shortcut::option | Shortcut::shift }));
    m_windowShortcutsEnabled = read.boolean(Key::windowShortcutsEnabled, registeredDefault(Key::windowShortcutsEnabled).toBool());
    m_windowGap = read.number(Key::windowGap, registeredDefault(Key::windowGap).toDouble());
    m_snippetExpansionEnabled = read.boolean(Key::snippetExpansionEnabled, registeredDefault(Key::snippetExpansionEnabled).toBool());
    m_clipboardEnabled = read.boolean(Key::clipboardEnabled, registeredDefault(Key::clipboardEnabled).toBool());
    m_clipboardRetention = read.json<ClipboardRetention>(Key::clipboardRetention, fixed(ClipboardRetention(ClipboardRetention::forever)));
    m_clipboardIgnoredApps = read.textList(Key::clipboardIgnoredApps, defaultIgnoredApps);
    m_accent = read.json<AccentChoice>(Key::accent, fixed(AccentChoice(AccentChoice::blue)));
    m_selectedProviderID = read.text(Key::selectedProviderID, registeredDefault(Key::selectedProviderID).toString());
    m_modelByProvider = read.json<ModelMap>(Key::modelByProvider, fixed(ModelMap()));
    m_customProviders = read.json<QList<AIProvider>>(Key::customProviders, fixed(QList<AIProvider>()));
    m_snippets = m_snippetStore.load([] { return Snippet::examples(); });
    m_quicklinks = m_quicklinkStore.load([] { return Quicklink::defaults(); });
    m_showMenuBarIcon = read.boolean(Key::showMenuBarIcon, registeredDefault(Key::showMenuBarIcon).toBool());
    m_hasOnboarded = read.boolean(Key::hasOnboarded, false);
    // An empty folder would mean the working directory: it reads as the default, like an absent one.
    const QString scriptsFolder = read.text(Key::scriptsFolder, QString());
    m_scriptsFolder = scriptsFolder.isEmpty() ? ScriptCommand::defaultFolder() : scriptsFolder;
    m_dictationEnabled = read.boolean(Key::dictationEnabled, registeredDefault(Key::dictationEnabled).toBool());
    m_dictationTrigger = read.json<DictationTrigger>(Key::dictationTrigger, fixed(DictationTrigger(DictationTrigger::fn)));
    m_dictationLocale = read.text(Key::dictationLocale, QLocale().name());
    m_dictationPolish = read.boolean(Key::dictationPolish, registeredDefault(Key::dictationPolish).toBool());
    m_dictationSounds = read.boolean(Key::dictationSounds, registeredDefault(Key::dictationSounds).toBool());
    m_dictionary = m_dictionaryStore.load([] {
        return QList<DictionaryEntry> { { QUuid::createUuid(), QStringLiteral("van trel"), QStringLiteral("Vantrel") } };
    });
    m_aiCommands = m_commandStore.load([] { return AICommand::defaults(); });
    m_agents = m_agentStore.load([] { return AIAgent::defaults(); });
    m_selectedAgentID = read.text(Key::selectedAgentID, AIAgent::general().id);

    m_rejectedSettings = m_broken.keys();
    m_rejectedSettings.sort();
    // The first write rewrites the whole file, which keeps neither unreadable values nor
    // comments: the file as the user left it is copied aside first.
    if (!m_rejectedSettings.isEmpty() || read.hasComments())
        m_settingsFileToKeep = read.fileName();
    if (!m_rejectedSettings.isEmpty())
        qCWarning(lcPreferences).noquote() << "Vantrel: settings that could not be read use their defaults:"
                                           << m_rejectedSettings.join(QStringLiteral(", ")) << "in" << read.fileName();
}

void Preferences::keepSettingsFileAside()
{
    const QString file = std::exchange(m_settingsFileToKeep, QString());
    QFile original(file);
    if (file.isEmpty() || !original.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = original.readAll();
    // One copy of each state of the file is enough.
    const QFileInfo info(file);
    const QStringList copies = info.dir().entryList({ info.fileName() + QStringLiteral(".before-rewrite*") }, QDir::Files);
    for (const QString& copy : copies) {
        QFile kept(info.dir().filePath(copy));
        if (kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes)
            return;
    }
    QString aside = file + QStringLiteral(".before-rewrite");
    if (QFileInfo::exists(aside))
        aside += QDateTime::currentDateTimeUtc().toString(QStringLiteral("-yyyyMMdd-HHmmsszzz"));
    if (QFile::copy(file, aside))
        qCInfo(lcPreferences).noquote() << "Vantrel: the settings file as it was is kept in" << aside;
    else
        qCWarning(lcPreferences).noquote() << "Vantrel: couldn't keep a copy of the settings file in" << aside;
}

void Preferences::writeSetting(const QString& key, const QVariant& value)
{
    keepSettingsFileAside();
    QSettings settings(organization, application);
    // The rewrite below writes every value QSettings holds: hand-written ones go in the form they
    // were read in, not as the pieces QSettings made of them.
    for (auto it = m_handWritten.cbegin(); it != m_handWritten.cend(); ++it)
        if (it.key() != key)
            settings.setValue(it.key(), it.value());
    m_handWritten.clear();
    if (const auto broken = m_broken.constFind(key); broken != m_broken.constEnd()) {
        const QString aside = key + QStringLiteral(".broken");
        if (!settings.contains(aside))
            settings.setValue(aside, broken.value());
        m_broken.erase(broken);
    }
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        const QString description = QStringLiteral("Couldn't save the setting “%1”: %2.").arg(key, describe(settings.status()));
        qCWarning(lcPreferences).noquote() << "Vantrel:" << description;
        emit saveFailed(description);
    }
}

void Preferences::writeJson(const QString& key, const QJsonValue& json)
{
    writeSetting(key, compactJson(json));
}

template <class T>
Preferences::Saved Preferences::saveList(const JSONFileStore<QList<T>>& store, const QList<T>& list)
{
    const auto saved = store.save(list);
    if (saved)
        return {};
    qCWarning(lcPreferences).noquote() << "Vantrel:" << saved.error();
    emit saveFailed(saved.error());
    return std::unexpected(PreferencesError { saved.error() });
}

namespace {

template <class T>
bool change(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

void call(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

} // namespace

void Preferences::setLauncherShortcut(const Shortcut& value)
{
    if (!change(m_launcherShortcut, value))
        return;
    writeJson(Key::launcherShortcut, m_launcherShortcut.toJson());
    emit launcherShortcutChanged();
    call(onShortcutsChanged);
}

void Preferences::setAiShortcut(const Shortcut& value)
{
    if (!change(m_aiShortcut, value))
        return;
    writeJson(Key::aiShortcut, m_aiShortcut.toJson());
    emit aiShortcutChanged();
    call(onShortcutsChanged);
}

void Preferences::setClipboardShortcut(const Shortcut& value)
{
    if (!change(m_clipboardShortcut, value))
        return;
    writeJson(Key::clipboardShortcut, m_clipboardShortcut.toJson());
    emit clipboardShortcutChanged();
    call(onShortcutsChanged);
}

void Preferences::setNoteShortcut(const Shortcut& value)
{
    if (!change(m_noteShortcut, value))
        return;
    writeJson(Key::noteShortcut, m_noteShortcut.toJson());
    emit noteShortcutChanged();
    call(onShortcutsChanged);
}

void Preferences::setWindowShortcutsEnabled(bool value)
{
    if (!change(m_windowShortcutsEnabled, value))
        return;
    writeSetting(Key::windowShortcutsEnabled, QVariant::fromValue(m_windowShortcutsEnabled));
    emit windowShortcutsEnabledChanged();
    call(onShortcutsChanged);
}

void Preferences::setWindowGap(double value)
{
    // NaN would never compare equal, and infinity is no gap.
    if (!std::isfinite(value) || !change(m_windowGap, value))
        return;
    writeSetting(Key::windowGap, QVariant::fromValue(m_windowGap));
    emit windowGapChanged();
}

void Preferences::setSnippetExpansionEnabled(bool value)
{
    if (!change(m_snippetExpansionEnabled, value))
        return;
    writeSetting(Key::snippetExpansionEnabled, QVariant::fromValue(m_snippetExpansionEnabled));
    emit snippetExpansionEnabledChanged();
    call(onSnippetsChanged);
}

void Preferences::setClipboardEnabled(bool value)
{
    if (!change(m_clipboardEnabled, value))
        return;
    writeSetting(Key::clipboardEnabled, QVariant::fromValue(m_clipboardEnabled));
    emit clipboardEnabledChanged();
}

void Preferences::setClipboardRetention(ClipboardRetention value)
{
    if (!change(m_clipboardRetention, value))
        return;
    writeJson(Key::clipboardRetention, m_clipboardRetention.toJson());
    emit clipboardRetentionChanged();
}

void Preferences::setClipboardIgnoredApps(const QStringList& value)
{
    if (!change(m_clipboardIgnoredApps, value))
        return;
    writeSetting(Key::clipboardIgnoredApps, QVariant::fromValue(m_clipboardIgnoredApps));
    emit clipboardIgnoredAppsChanged();
}

void Preferences::setAccent(AccentChoice value)
{
    if (!change(m_accent, value))
        return;
    writeJson(Key::accent, m_accent.toJson());
    emit accentChanged();
}

void Preferences::setSelectedProviderID(const QString& value)
{
    if (!change(m_selectedProviderID, value))
        return;
    writeSetting(Key::selectedProviderID, QVariant::fromValue(m_selectedProviderID));
    emit selectedProviderIDChanged();
}

void Preferences::setModelByProvider(const ModelMap& value)
{
    if (!change(m_modelByProvider, value))
        return;
    writeJson(Key::modelByProvider, JsonCoder<std::decay_t<decltype(m_modelByProvider)>>::encode(m_modelByProvider));
    emit modelByProviderChanged();
}

void Preferences::setCustomProviders(const QList<AIProvider>& value)
{
    if (!change(m_customProviders, value))
        return;
    writeJson(Key::customProviders, JsonCoder<std::decay_t<decltype(m_customProviders)>>::encode(m_customProviders));
    emit customProvidersChanged();
}

Preferences::Saved Preferences::setSnippets(const QList<Snippet>& value)
{
    if (!change(m_snippets, value))
        return {};
    const Saved saved = saveList(m_snippetStore, m_snippets);
    emit snippetsChanged();
    call(onSnippetsChanged);
    return saved;
}

Preferences::Saved Preferences::setQuicklinks(const QList<Quicklink>& value)
{
    if (!change(m_quicklinks, value))
        return {};
    const Saved saved = saveList(m_quicklinkStore, m_quicklinks);
    emit quicklinksChanged();
    return saved;
}

void Preferences::setShowMenuBarIcon(bool value)
{
    if (!change(m_showMenuBarIcon, value))
        return;
    writeSetting(Key::showMenuBarIcon, QVariant::fromValue(m_showMenuBarIcon));
    emit showMenuBarIconChanged();
    call(onMenuBarChanged);
}

void Preferences::setHasOnboarded(bool value)
{
    if (!change(m_hasOnboarded, value))
        return;
    writeSetting(Key::hasOnboarded, QVariant::fromValue(m_hasOnboarded));
    emit hasOnboardedChanged();
}

void Preferences::setScriptsFolder(const QString& value)
{
    if (!change(m_scriptsFolder, value))
        return;
    writeSetting(Key::scriptsFolder, QVariant::fromValue(m_scriptsFolder));
    emit scriptsFolderChanged();
}

void Preferences::setDictationEnabled(bool value)
{
    if (!change(m_dictationEnabled, value))
        return;
    writeSetting(Key::dictationEnabled, QVariant::fromValue(m_dictationEnabled));
    emit dictationEnabledChanged();
    call(onDictationChanged);
}

void Preferences::setDictationTrigger(DictationTrigger value)
{
    if (!change(m_dictationTrigger, value))
        return;
    writeJson(Key::dictationTrigger, m_dictationTrigger.toJson());
    emit dictationTriggerChanged();
}

void Preferences::setDictationLocale(const QString& value)
{
    if (!change(m_dictationLocale, value))
        return;
    writeSetting(Key::dictationLocale, QVariant::fromValue(m_dictationLocale));
    emit dictationLocaleChanged();
    call(onDictationChanged);
}

void Preferences::setDictationPolish(bool value)
{
    if (!change(m_dictationPolish, value))
        return;
    writeSetting(Key::dictationPolish, QVariant::fromValue(m_dictationPolish));
    emit dictationPolishChanged();
}

void Preferences::setDictationSounds(bool value)
{
    if (!change(m_dictationSounds, value))
        return;
    writeSetting(Key::dictationSounds, QVariant::fromValue(m_dictationSounds));
    emit dictationSoundsChanged();
}

Preferences::Saved Preferences::setDictionary(const QList<DictionaryEntry>& value)
{
    if (!change(m_dictionary, value))
        return {};
    const Saved saved = saveList(m_dictionaryStore, m_dictionary);
    emit dictionaryChanged();
    call(onDictationChanged);
    return saved;
}

Preferences::Saved Preferences::setAiCommands(const QList<AICommand>& value)
{
    if (!change(m_aiCommands, value))
        return {};
    const Saved saved = saveList(m_commandStore, m_aiCommands);
    emit aiCommandsChanged();
    return saved;
}

Preferences::Saved Preferences::setAgents(const QList<AIAgent>& value)
{
    if (!change(m_agents, value))
        return {};
    const Saved saved = saveList(m_agentStore, m_agents);
    emit agentsChanged();
    return saved;
}

void Preferences::setSelectedAgentID(const QString& value)
{
    if (!change(m_selectedAgentID, value))
        return;
    writeSetting(Key::selectedAgentID, QVariant::fromValue(m_selectedAgentID));
    emit selectedAgentIDChanged();
}

bool Preferences::launchAtLogin() const
{
    return AutostartEntry::isEnabled();
}

void Preferences::setLaunchAtLogin(bool value)
{
    const bool before = launchAtLogin();
    const auto changed = AutostartEntry::setEnabled(value, QCoreApplication::applicationFilePath());
    if (!changed) {
        qCWarning(lcPreferences).noquote() << "Vantrel: launch at login failed:" << changed.error();
        emit saveFailed(QStringLiteral("Couldn't change opening at login: %1").arg(changed.error()));
    }
    // Views re-read the real state, also after a failure.
    if (launchAtLogin() != before || !changed)
        emit launchAtLoginChanged();
}

QList<AIProvider> Preferences::candidateProviders() const
{
    return AIProvider::presets() + m_customProviders;
}

AIAgent Preferences::selectedAgent() const
{
    for (const AIAgent& agent : m_agents)
        if (agent.id == m_selectedAgentID)
            return agent;
    return m_agents.isEmpty() ? AIAgent::general() : m_agents.first();
}

AIProvider Preferences::selectedProvider() const
{
    for (const AIProvider& provider : candidateProviders())
        if (provider.id == m_selectedProviderID)
            return provider;
    return AIProvider::presets().first();
}

QList<AIProvider> Preferences::configuredProviders() const
{
    QList<AIProvider> configured;
    for (const AIProvider& provider : candidateProviders()) {
        const bool usable = provider.needsKey ? Keychain::hasKey(provider.keychainAccount())
                                              : !m_modelByProvider.value(provider.id).isEmpty();
        if (usable)
            configured.append(provider);
    }
    return configured;
}

QString Preferences::model(const AIProvider& provider) const
{
    const QString chosen = m_modelByProvider.value(provider.id);
    return chosen.isEmpty() ? provider.defaultModel : chosen;
}

Preferences::ResolvedModel Preferences::resolve(const QString& providerID, const QString& model) const
{
    std::optional<AIProvider> named;
    if (!providerID.isEmpty())
        for (const AIProvider& provider : candidateProviders())
            if (provider.id == providerID) {
                named = provider;
                break;
            }
    const AIProvider provider = named.value_or(selectedProvider());
    if (!model.isEmpty() && provider.id == providerID)
        return { provider, model };
    return { provider, this->model(provider) };
}

QStringList Preferences::dictationVocabulary() const
{
    QStringList words;
    for (const DictionaryEntry& entry : m_dictionary)
        if (entry.isVocabulary())
            words.append(entry.written);
    return words;
}

int Preferences::lastInputVolume() const
{
    const QVariant stored = QSettings(organization, application).value(QStringLiteral("lastInputVolume"));
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok ? value : 0;
}

void Preferences::setLastInputVolume(int value)
{
    writeSetting(QStringLiteral("lastInputVolume"), QVariant::fromValue(value));
}
