/*
 * Loads the settings into memory, writes changes back and tells the rest of the program about
 * them. A changed setting goes through writeSetting(), then settingChanged, then the signal of the
 * property named as its key, and from there to the installed callback. Lists take a shorter way:
 * they are saved to their own files and emit their property's signal directly. What the reader
 * finds unreadable or hand-written at load is held until the next write, which has to put it aside
 * or write it back before the file is replaced.
 */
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

// Called only after a failed sync, so each status but AccessError gets the general text.
QString describe(QSettings::Status status)
{
    return status == QSettings::AccessError ? QStringLiteral("the settings file is not writable")
                                            : QStringLiteral("the settings file could not be written");
}

} // namespace

// Keeps a reference to the declaration, which must outlive this object. The path is settled here,
// while the list stays empty until load().
template <class T>
Preferences::StoredList<T>::StoredList(const ListFile<T>& file)
    : file(file), store(LauncherPaths::file(file.fileName))
{
}

Preferences::Preferences(QObject* parent)
    : QObject(parent)
{
    // Starting at propertyOffset() leaves out the properties inherited from QObject. The map lets
    // a key find its signal by name, so a property must be spelled exactly as its setting's key to
    // be announced.
    const QMetaObject* meta = metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            m_propertySignals.insert(QString::fromLatin1(property.name()), property.notifySignal());
    }
    connect(this, &Preferences::settingChanged, this, &Preferences::announceByProperty);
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
    // Each default passes through storedForm(), the conversion setValue() applies before writing.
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
    // Settings marked fromFile are left out, as value() reads those anew on each call and never
    // looks in m_values.
    const auto hold = [&](const auto& setting) {
        if (setting.reads == SettingReads::fromMemory)
            m_values.insert(setting.key, read.value(setting));
    };
    // Every plain setting the program declares, and the others by name.
    for (const DeclaredSettings::Any& setting : DeclaredSettings::all())
        std::visit(hold, setting);
    // A setting missing from both the declared list and these lines still works: value() reads it
    // on first use through remember().
    hold(GeneralSettings::launcherShortcut);
    hold(GeneralSettings::aiShortcut);
    hold(GeneralSettings::clipboardShortcut);
    hold(GeneralSettings::noteShortcut);
    hold(GeneralSettings::accent);
    hold(ClipboardSettings::retention);
    hold(AISettings::modelByProvider);
    hold(AISettings::customProviders);
    hold(DictationSettings::trigger);
    m_snippets.load();
    m_quicklinks.load();
    m_dictionary.load();
    m_aiCommands.load();
    m_agents.load();

    // The first write rewrites the whole file, which keeps neither unreadable values nor
    // comments: the file as the user left it is copied aside first.
    if (read.hasComments())
        m_settingsFileToKeep = read.fileName();
    // Comes after the reads above, since it reports what they have put into m_broken.
    noteRejected(read.fileName());
}

// Runs after the load and again whenever remember() reads a setting late, so it compares with the
// last list and logs just the new keys. With "accent" already listed and "noteShortcut" now
// failing too, the list holds both but the warning names "noteShortcut" alone.
void Preferences::noteRejected(const QString& fileName) const
{
    QStringList rejected = m_broken.keys();
    rejected.sort();
    if (rejected == m_rejectedSettings || rejected.isEmpty())
        return;
    QStringList added = rejected;
    for (const QString& key : m_rejectedSettings)
        added.removeOne(key);
    m_rejectedSettings = rejected;
    // After a rewrite the file is no longer the user's own, so there is nothing left worth
    // copying.
    if (m_settingsFileToKeep.isEmpty() && !m_fileRewritten)
        m_settingsFileToKeep = fileName;
    if (!added.isEmpty())
        qCWarning(lcPreferences).noquote() << "Vantrel: settings that could not be read use their defaults:"
                                           << added.join(QStringLiteral(", ")) << "in" << fileName;
}

void Preferences::announceByProperty(const QString& key)
{
    // This slot is connected in the constructor, ahead of outside listeners, so the property's
    // signal and its callback run before other receivers of settingChanged. A key without a
    // property ends here quietly.
    if (const auto notify = m_propertySignals.constFind(key); notify != m_propertySignals.cend())
        notify->invoke(this, Qt::DirectConnection);
}

void Preferences::callCallbacksOnChange()
{
    // Captures which callback member to use, not its content: the members are still empty during
    // construction and are looked up at each signal. Calling an empty std::function would throw,
    // hence the test.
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
    // Taking the name out first makes this a single attempt: a file that can't be opened or copied
    // is not tried again on the next write.
    const QString file = std::exchange(m_settingsFileToKeep, QString());
    QFile original(file);
    if (file.isEmpty() || !original.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = original.readAll();
    // One copy of each state of the file is enough.
    const QFileInfo info(file);
    // The pattern finds the plain copy as well as those with a time in their name.
    const QStringList copies = info.dir().entryList({ info.fileName() + QStringLiteral(".before-rewrite*") }, QDir::Files);
    for (const QString& copy : copies) {
        QFile kept(info.dir().filePath(copy));
        if (kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes)
            return;
    }
    // QFile::copy refuses to overwrite, so when the plain name is taken by a different state of
    // the file, the time in UTC is added.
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
    // Must come before QSettings writes anything, or the copy would hold the rewritten file. A
    // failed copy is logged and does not stop the write.
    keepSettingsFileAside();
    m_fileRewritten = true;
    QSettings settings(SettingsFile::organization, SettingsFile::application);
    // The rewrite below writes every value QSettings holds: hand-written ones go in the form they
    // were read in, not as the pieces QSettings made of them.
    for (auto it = m_handWritten.cbegin(); it != m_handWritten.cend(); ++it)
        if (it.key() != key)
            settings.setValue(it.key(), it.value());
    m_handWritten.clear();
    // An existing ".broken" entry is left alone, so the oldest unreadable value survives. Erasing
    // the key from m_broken makes later writes of it ordinary ones.
    if (const auto broken = m_broken.constFind(key); broken != m_broken.constEnd()) {
        const QString aside = key + QStringLiteral(".broken");
        if (!settings.contains(aside))
            settings.setValue(aside, broken.value());
        m_broken.erase(broken);
    }
    settings.setValue(key, value);
    // QSettings otherwise writes at a later time; syncing now lets status() tell whether this
    // write worked. On failure saveFailed goes out first, and setValue() still emits
    // settingChanged, as the new value holds in memory.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        const QString description = QStringLiteral("Couldn't save the setting “%1”: %2.").arg(key, describe(settings.status()));
        qCWarning(lcPreferences).noquote() << "Vantrel:" << description;
        emit saveFailed(description);
    }
}

// Turns the store's result into the setter's answer, logging and announcing an error on the way.
// assign() emits the list's change signal afterwards in either case.
Preferences::Saved Preferences::saveList(const std::expected<void, QString>& saved)
{
    if (saved)
        return {};
    qCWarning(lcPreferences).noquote() << "Vantrel:" << saved.error();
    emit saveFailed(saved.error());
    return std::unexpected(PreferencesError { saved.error() });
}

// Looks at the entry on each call and holds no copy, so a change made outside the program shows
// here, though no signal announces it.
bool Preferences::launchAtLogin() const
{
    return AutostartEntry::isEnabled();
}

void Preferences::setLaunchAtLogin(bool value)
{
    // With no held value to compare, the state before and after decides on the signal: switching
    // on an entry that is already on may rewrite its text but emits nothing.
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

// Built from the list in memory on each call, so it also reflects a dictionary whose save failed.
QStringList Preferences::dictationVocabulary() const
{
    QStringList words;
    for (const DictionaryEntry& entry : m_dictionary.value)
        if (entry.isVocabulary())
            words.append(entry.written);
    return words;
}
