/*
 * Puts the dictation preferences into the form the tab binds to. Values such as the trigger, the
 * locale and the polish switch are read from Preferences on each call, and its change signals are
 * passed on as the model's own. Only the language list, the microphone state, the dictionary rows
 * and the save problem are held here. A dictionary edit copies the stored list, changes the copy
 * and hands it to storeDictionary(); the rows are rebuilt when Preferences reports the change.
 * enter() has to run when the tab appears, and refresh() on its tick, to pick up what changes
 * outside the preferences.
 */
#include "VantrelLauncher/Settings/DictationSettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "VantrelLauncher/Dictation/DictationController.h"
#include "VantrelLauncher/Settings/DictationLanguages.h"

#include <QUuid>

// Leaves m_microphoneAllowed false until the first refresh(), so the microphone is not queried
// during construction.
DictationSettingsModel::DictationSettingsModel(Preferences& preferences, Services services, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_services(std::move(services))
    , m_settings(preferences)
    , m_dictionary(this)
{
    connect(&preferences, &Preferences::dictationTriggerChanged, this, &DictationSettingsModel::triggerChanged);
    connect(&preferences, &Preferences::dictationLocaleChanged, this, &DictationSettingsModel::languageChanged);
    connect(&preferences, &Preferences::dictationPolishChanged, this, &DictationSettingsModel::polishChanged);
    connect(&preferences, &Preferences::dictionaryChanged, this, &DictationSettingsModel::updateDictionary);
    // Which providers are configured follows these (and the keyring, read again on each tick).
    for (auto changed : { &Preferences::customProvidersChanged, &Preferences::modelByProviderChanged,
                          &Preferences::selectedProviderIDChanged }) {
        // The loop needs the three signals to have the same type; one with another signature would
        // need its own connect.
        connect(&preferences, changed, this, &DictationSettingsModel::providersChanged);
    }
    // The signal connected above reports later changes only, so the rows are filled once by hand.
    updateDictionary();
    // Reads m_services because the parameter has already been moved from. Without the hook the
    // default QLocale is used.
    m_languages = DictationLanguages::all(m_services.currentLocale ? m_services.currentLocale() : QLocale());
}

QList<DictationTrigger> DictationSettingsModel::triggers()
{
    return DictationTrigger::allCases();
}

QString DictationSettingsModel::triggerLabel(DictationTrigger trigger)
{
    return DictationController::keyLabel(trigger);
}

QStringList DictationSettingsModel::triggerLabels()
{
    QStringList labels;
    for (const DictationTrigger trigger : triggers())
        labels << triggerLabel(trigger);
    return labels;
}

// Gives the position in triggers(), the same list setTriggerIndex() and triggerLabels() use, so
// the three agree on what an index means. A trigger missing from it gives -1.
int DictationSettingsModel::triggerIndex() const
{
    return int(triggers().indexOf(m_preferences.dictationTrigger()));
}

void DictationSettingsModel::setTriggerIndex(int index)
{
    const QList<DictationTrigger> all = triggers();
    if (index >= 0 && index < all.size())
        m_preferences.setDictationTrigger(all[index]);
}

QStringList DictationSettingsModel::languageLabels() const
{
    QStringList labels;
    for (const QString& identifier : m_languages)
        labels << DictationLanguages::label(identifier);
    return labels;
}

int DictationSettingsModel::languageIndex() const
{
    return int(m_languages.indexOf(m_preferences.dictationLocale()));
}

// Ignores an index outside the list. That includes the -1 languageIndex() gives for a locale not
// offered, so passing it back leaves the stored locale alone.
void DictationSettingsModel::setLanguageIndex(int index)
{
    if (index >= 0 && index < m_languages.size())
        m_preferences.setDictationLocale(m_languages[index]);
}

QString DictationSettingsModel::storedLanguage() const
{
    return m_preferences.dictationLocale();
}

bool DictationSettingsModel::polishAvailable() const
{
    return !m_preferences.configuredProviders().isEmpty();
}

QString DictationSettingsModel::polishExplanation() const
{
    // The leading space separates this sentence from whichever one it is appended to.
    static const QString always = QStringLiteral(" Filler words, “scratch that” and “new line” are always handled on-device.");
    if (!polishAvailable())
        return QStringLiteral("Add an AI key to fix false starts and corrections like “at 2, no, 3”.") + always;
    return QStringLiteral("Fixes false starts and spoken corrections with %1.").arg(m_preferences.selectedProvider().name) + always;
}

bool DictationSettingsModel::polish() const
{
    return m_preferences.dictationPolish();
}

void DictationSettingsModel::setPolish(bool on)
{
    if (polishAvailable())
        m_preferences.setDictationPolish(on);
}

void DictationSettingsModel::enter()
{
    const QStringList languages = DictationLanguages::all(m_services.currentLocale ? m_services.currentLocale() : QLocale());
    // The index depends on the list as well as on the stored locale, so both signals are sent, the
    // list first. With de_DE stored, a newly prepended nl_NL moves its index from 7 to 8.
    if (languages != m_languages) {
        m_languages = languages;
        emit languagesChanged();
        emit languageChanged();
    }
    refresh();
    emit providersChanged();
}

void DictationSettingsModel::refresh()
{
    // Without the hook the microphone counts as not allowed.
    const bool allowed = m_services.microphoneAllowed ? m_services.microphoneAllowed() : false;
    if (allowed != m_microphoneAllowed) {
        m_microphoneAllowed = allowed;
        emit microphoneAllowedChanged();
    }
    // A key added or removed in the keyring by another window.
    emit providersChanged();
}

void DictationSettingsModel::setUpMicrophone()
{
    if (m_services.postNeedsPermissions)
        m_services.postNeedsPermissions();
}

// Uses the row directly as an index into the stored dictionary, which works because
// updateDictionary() makes one row per entry in the same order. A row out of range or unchanged
// text returns early and saves nothing.
void DictationSettingsModel::setHeard(int row, const QString& text)
{
    QList<DictionaryEntry> entries = m_preferences.dictionary();
    if (row < 0 || row >= entries.size() || entries[row].heard == text)
        return;
    entries[row].heard = text;
    storeDictionary(entries);
}

void DictationSettingsModel::setWritten(int row, const QString& text)
{
    QList<DictionaryEntry> entries = m_preferences.dictionary();
    if (row < 0 || row >= entries.size() || entries[row].written == text)
        return;
    entries[row].written = text;
    storeDictionary(entries);
}

void DictationSettingsModel::addWord()
{
    // The fresh id lets the row be told apart from other entries while both of its texts are still
    // empty.
    storeDictionary(m_preferences.dictionary() << DictionaryEntry { QUuid::createUuid(), QString(), QString() });
}

void DictationSettingsModel::removeWord(int row)
{
    QList<DictionaryEntry> entries = m_preferences.dictionary();
    if (row < 0 || row >= entries.size())
        return;
    // The id is copied because removeIf() moves entries within the list, and a reference into it
    // would not keep its value.
    const QUuid id = entries[row].id;
    entries.removeIf([&](const DictionaryEntry& entry) { return entry.id == id; });
    storeDictionary(entries);
}

void DictationSettingsModel::storeDictionary(const QList<DictionaryEntry>& entries)
{
    // The list in memory keeps the edit either way; a failed save is said, not hidden.
    const Preferences::Saved saved = m_preferences.setDictionary(entries);
    // The error is read only when saving failed. A later successful save yields an empty text and
    // so clears the message.
    const QString problem = saved ? QString() : saved.error().description();
    if (problem != m_saveProblem) {
        m_saveProblem = problem;
        emit saveProblemChanged();
    }
}

void DictationSettingsModel::updateDictionary()
{
    QList<LabelledRowList::Row> rows;
    for (const DictionaryEntry& entry : m_preferences.dictionary())
        rows.append({ entry.id.toString(QUuid::WithoutBraces), entry.heard, entry.written, true });
    m_dictionary.setRows(rows);
}
