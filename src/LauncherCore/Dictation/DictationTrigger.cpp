/*
 * Turns the trigger into its enumerator name and back, for text and JSON alike.
 */
#include "LauncherCore/Dictation/DictationTrigger.h"

#include <QMetaEnum>

QString DictationTrigger::rawValue() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(m_value));
}

std::optional<DictationTrigger> DictationTrigger::fromRawValue(const QString& raw)
{
    // Matching is exact and case-sensitive, and a value left out of allCases() could be written
    // but not read back.
    for (const DictationTrigger trigger : allCases())
        if (trigger.rawValue() == raw)
            return trigger;
    return std::nullopt;
}

QList<DictationTrigger> DictationTrigger::allCases()
{
    return { fn, rightOption, rightCommand };
}

std::optional<DictationTrigger> DictationTrigger::fromJson(const QJsonValue& json)
{
    return json.isString() ? fromRawValue(json.toString()) : std::nullopt;
}
