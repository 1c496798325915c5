/*
 * Turns a retention period into its stored name, back again, and into an age limit in seconds.
 */
#include "LauncherCore/Clipboard/ClipboardRetention.h"

#include <QMetaEnum>

using namespace std::chrono_literals;

QString ClipboardRetention::rawValue() const
{
    // The stored text is the enumerator's identifier, so renaming a case makes values saved
    // earlier unreadable.
    return QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(m_value));
}

std::optional<ClipboardRetention> ClipboardRetention::fromRawValue(const QString& raw)
{
    for (const ClipboardRetention retention : allCases())
        if (retention.rawValue() == raw)
            return retention;
    return std::nullopt;
}

QList<ClipboardRetention> ClipboardRetention::allCases()
{
    // fromRawValue searches only this list; a case missing here could be saved but not read back.
    return { week, month, year, forever };
}

std::optional<std::chrono::seconds> ClipboardRetention::span() const
{
    switch (m_value) {
    case week: return std::chrono::days(7);
    // A fixed 30 days, 2,592,000 seconds, whatever the calendar month.
    case month: return std::chrono::days(30);
    case year: return std::chrono::days(365);
    case forever: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ClipboardRetention> ClipboardRetention::fromJson(const QJsonValue& json)
{
    return json.isString() ? fromRawValue(json.toString()) : std::nullopt;
}
