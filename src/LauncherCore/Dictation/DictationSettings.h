#pragma once

#include "LauncherCore/Dictation/DictationTrigger.h"
#include "LauncherCore/Dictation/DictionaryEntry.h"
#include "LauncherCore/Storage/Setting.h"

#include <QLocale>
#include <QUuid>

// Dictation's settings.
namespace DictationSettings {
// The language dictated in until the user picks one: the current locale's, or US English where
// the locale names no language (the C locale of a bare session).
inline QString defaultLocale(const QLocale& current)
{
    if (current.language() == QLocale::C || current.language() == QLocale::AnyLanguage)
        return QStringLiteral("en_US");
    return current.name();
}

inline const Setting<bool> enabled { QStringLiteral("dictationEnabled"), always(true) };
inline const Setting<DictationTrigger> trigger { QStringLiteral("dictationTrigger"), always(DictationTrigger(DictationTrigger::fn)) };
inline const Setting<QString> locale { QStringLiteral("dictationLocale"), [] { return defaultLocale(QLocale()); } };
inline const Setting<bool> polish { QStringLiteral("dictationPolish"), always(false) };
inline const Setting<bool> sounds { QStringLiteral("dictationSounds"), always(true) };
// The default entry gets a new id at each load until the list is saved.
inline const ListFile<DictionaryEntry> dictionary { QStringLiteral("dictionary.json"), [] {
    return QList<DictionaryEntry> { { QUuid::createUuid(), QStringLiteral("van trel"), QStringLiteral("Vantrel") } };
} };
} // namespace DictationSettings
