#pragma once

#include "LauncherCore/Dictation/DictionaryEntry.h"
#include "LauncherCore/Dictation/DictationTrigger.h"
#include "VantrelLauncher/Settings/LabelledRowList.h"
#include "VantrelLauncher/Settings/PreferenceBindings.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The Dictation tab: dictation on or off, the trigger key, the microphone, the recognition
// language, the AI polish, the sounds and the personal dictionary. Every control writes the
// preferences at once; the dictionary is saved whole on each keystroke.
//
// The trigger choices and the language list are shared with the onboarding window.
class DictationSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    // The plain settings by key, as stored (PreferenceBindings).
    Q_PROPERTY(QQmlPropertyMap* settings READ settings CONSTANT)
    Q_PROPERTY(QStringList triggerLabels READ triggerLabels CONSTANT)
    Q_PROPERTY(int triggerIndex READ triggerIndex WRITE setTriggerIndex NOTIFY triggerChanged)
    Q_PROPERTY(bool microphoneAllowed READ microphoneAllowed NOTIFY microphoneAllowedChanged)
    Q_PROPERTY(QStringList languageLabels READ languageLabels NOTIFY languagesChanged)
    Q_PROPERTY(int languageIndex READ languageIndex WRITE setLanguageIndex NOTIFY languageChanged)
    Q_PROPERTY(QString storedLanguage READ storedLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool polishAvailable READ polishAvailable NOTIFY providersChanged)
    Q_PROPERTY(QString polishExplanation READ polishExplanation NOTIFY providersChanged)
    Q_PROPERTY(bool polish READ polish WRITE setPolish NOTIFY polishChanged)
    // One row per dictionary entry: key the entry's id, title its heard form, detail its written form.
    Q_PROPERTY(LabelledRowList* dictionary READ dictionary CONSTANT)
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    struct Services {
        // An audio input exists (Linux asks nobody for the microphone).
        std::function<bool()> microphoneAllowed;
        // Tells the shell a permission is missing; it shows the onboarding window.
        std::function<void()> postNeedsPermissions;
        // The locale the language list puts first when it is not offered already.
        std::function<QLocale()> currentLocale;
    };

    DictationSettingsModel(Preferences& preferences, Services services, QObject* parent = nullptr);

    // Every trigger in stored order, and the Linux key each one stands for.
    static QList<DictationTrigger> triggers();
    static QString triggerLabel(DictationTrigger trigger);
    static QStringList triggerLabels();

    QQmlPropertyMap* settings() { return &m_settings; }
    int triggerIndex() const;
    void setTriggerIndex(int index);
    bool microphoneAllowed() const { return m_microphoneAllowed; }
    // The offered locale identifiers, in the order of languageLabels.
    const QStringList& languages() const { return m_languages; }
    QStringList languageLabels() const;
    // -1 when the stored locale is none of the offered ones; it stays stored until one is chosen.
    int languageIndex() const;
    void setLanguageIndex(int index);
    QString storedLanguage() const;
    bool polishAvailable() const;
    QString polishExplanation() const;
    bool polish() const;
    // Keeps the value while no provider is configured, as the switch is then disabled.
    void setPolish(bool on);
    LabelledRowList* dictionary() { return &m_dictionary; }
    QString saveProblem() const { return m_saveProblem; }

    // The tab shows: the languages and the microphone are read again.
    void enter();
    // The tab's tick: the microphone is read again.
    void refresh();

    Q_INVOKABLE void setUpMicrophone();
    Q_INVOKABLE void setHeard(int row, const QString& text);
    Q_INVOKABLE void setWritten(int row, const QString& text);
    // Appends an empty entry.
    Q_INVOKABLE void addWord();
    // Removes every entry with that row's id.
    Q_INVOKABLE void removeWord(int row);

signals:
    void triggerChanged();
    void microphoneAllowedChanged();
    void languagesChanged();
    void languageChanged();
    void providersChanged();
    void polishChanged();
    void saveProblemChanged();

private:
    void updateDictionary();
    void storeDictionary(const QList<DictionaryEntry>& entries);

    Preferences& m_preferences;
    Services m_services;
    PreferenceBindings m_settings;
    bool m_microphoneAllowed = false;
    QStringList m_languages;
    LabelledRowList m_dictionary;
    QString m_saveProblem;
};
