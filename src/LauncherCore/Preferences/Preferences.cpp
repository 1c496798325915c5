#include "LauncherCore/Preferences/Preferences.h"

#include "LauncherCore/Preferences/AutostartEntry.h"
#include "LauncherCore/Storage/LauncherPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>

#include <cmath>
#include <initializer_list>

Q_LOGGING_CATEGORY(lcPreferences, "com.vantrel.launcher.preferences")

namespace {

const QString organization = QStringLiteral("vantrel");
const QString application = QStringLiteral("com.vantrel.launcher");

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

// A whole number as QSettings gives it back: typed, or the text of one.
std::optional<int> integer(const QVariant& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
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

    template <class T>
    T value(const Setting<T>& setting)
    {
        T value = [&] {
            if constexpr (std::is_same_v<T, bool>)
                return boolean(setting.key, setting.defaultValue());
            else if constexpr (std::is_same_v<T, int>)
                return read<int>(setting.key, setting.defaultValue(), integer);
            else if constexpr (std::is_same_v<T, double>)
                return number(setting.key, setting.defaultValue());
            else if constexpr (std::is_same_v<T, QString>)
                return text(setting.key, setting.defaultValue());
            else if constexpr (std::is_same_v<T, QStringList>)
                return textList(setting.key, setting.defaultValue());
            else
                return json<T>(setting.key, setting.fallback);
        }();
        if (setting.readsAsDefault && setting.readsAsDefault(value))
            return setting.defaultValue();
        return setting.normalised(value);
    }

private:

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
            if (const auto json = SettingText::parseJson(*raw); json && json->isArray()) {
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
            const std::optional<QJsonValue> json = SettingText::parseJson(texts[i]);
            decoded = JsonCoder<T>::decode(json.value_or(QJsonValue(texts[i])));
            if (!decoded)
                continue;
            if (!json || i >= readBySettings)
                m_handWritten.insert(key, SettingText::compactJson(JsonCoder<T>::encode(*decoded)));
            return std::move(*decoded);
        }
        m_broken.insert(key, value);
        return fallback();
    }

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

template <class T>
Preferences::StoredList<T>::StoredList(const ListFile<T>& file)
    : file(file), store(LauncherPaths::file(file.fileName))
{
}

Preferences::Preferences(QObject* parent)
    : QObject(parent)
{
    load();
    callCallbacksOnChange();
}

Preferences& Preferences::shared()
{
    // Never destroyed: callbacks and views may still read it while the application shuts down.
    static Preferences* instance = new Preferences();
    return *instance;
}

const QList<std::pair<QString, QVariant>>& Preferences::registeredDefaults()
{
    static const QList<std::pair<QString, QVariant>> defaults = [] {
        QList<std::pair<QString, QVariant>> defaults;
        const auto add = [&](const auto& setting) { defaults.append({ setting.key, storedForm(setting.defaultValue()) }); };
        add(WindowSettings::shortcutsEnabled);
        add(SnippetSettings::expansionEnabled);
        add(ClipboardSettings::enabled);
        add(WindowSettings::gap);
        add(GeneralSettings::showMenuBarIcon);
        add(AISettings::selectedProviderID);
        add(DictationSettings::enabled);
        add(DictationSettings::sounds);
        add(DictationSettings::polish);
        return defaults;
    }();
    return defaults;
}

void Preferences::load()
{
    SettingsReader read(m_broken, m_handWritten);
    m_launcherShortcut = read.value(GeneralSettings::launcherShortcut);
    m_aiShortcut = read.value(GeneralSettings::aiShortcut);
    m_clipboardShortcut = read.value(GeneralSettings::clipboardShortcut);
    m_noteShortcut = read.value(GeneralSettings::noteShortcut);
    m_windowShortcutsEnabled = read.value(WindowSettings::shortcutsEnabled);
    m_windowGap = read.value(WindowSettings::gap);
    m_snippetExpansionEnabled = read.value(SnippetSettings::expansionEnabled);
    m_clipboardEnabled = read.value(ClipboardSettings::enabled);
    m_clipboardRetention = read.value(ClipboardSettings::retention);
    m_clipboardIgnoredApps = read.value(ClipboardSettings::ignoredApps);
    m_accent = read.value(GeneralSettings::accent);
    m_selectedProviderID = read.value(AISettings::selectedProviderID);
    m_modelByProvider = read.value(AISettings::modelByProvider);
    m_customProviders = read.value(AISettings::customProviders);
    m_showMenuBarIcon = read.value(GeneralSettings::showMenuBarIcon);
    m_hasOnboarded = read.value(GeneralSettings::hasOnboarded);
    m_scriptsFolder = read.value(ScriptSettings::folder);
    m_dictationEnabled = read.value(DictationSettings::enabled);
    m_dictationTrigger = read.value(DictationSettings::trigger);
    m_dictationLocale = read.value(DictationSettings::locale);
    m_dictationPolish = read.value(DictationSettings::polish);
    m_dictationSounds = read.value(DictationSettings::sounds);
    m_selectedAgentID = read.value(AISettings::selectedAgentID);
    m_snippets.load();
    m_quicklinks.load();
    m_dictionary.load();
    m_aiCommands.load();
    m_agents.load();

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

void Preferences::callCallbacksOnChange()
{
    const auto feed = [this](std::initializer_list<Changed> changes, std::function<void()> Preferences::*callback) {
        for (const Changed change : changes)
            connect(this, change, this, [this, callback] {
                if (this->*callback)
                    (this->*callback)();
            });
    };
    feed({ &Preferences::launcherShortcutChanged, &Preferences::aiShortcutChanged, &Preferences::clipboardShortcutChanged,
           &Preferences::noteShortcutChanged, &Preferences::windowShortcutsEnabledChanged },
         &Preferences::onShortcutsChanged);
    feed({ &Preferences::snippetExpansionEnabledChanged, &Preferences::snippetsChanged }, &Preferences::onSnippetsChanged);
    feed({ &Preferences::showMenuBarIconChanged }, &Preferences::onMenuBarChanged);
    feed({ &Preferences::dictationEnabledChanged, &Preferences::dictationLocaleChanged, &Preferences::dictionaryChanged },
         &Preferences::onDictationChanged);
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

Preferences::Saved Preferences::saveList(const std::expected<void, QString>& saved)
{
    if (saved)
        return {};
    qCWarning(lcPreferences).noquote() << "Vantrel:" << saved.error();
    emit saveFailed(saved.error());
    return std::unexpected(PreferencesError { saved.error() });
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

QStringList Preferences::dictationVocabulary() const
{
    QStringList words;
    for (const DictionaryEntry& entry : m_dictionary.value)
        if (entry.isVocabulary())
            words.append(entry.written);
    return words;
}

int Preferences::readNow(const Setting<int>& setting) const
{
    const std::optional<int> stored = integer(QSettings(organization, application).value(setting.key));
    return setting.normalised(stored.value_or(setting.defaultValue()));
}

void Preferences::writeNow(const Setting<int>& setting, int value)
{
    writeSetting(setting.key, storedForm(setting.normalised(value)));
}
