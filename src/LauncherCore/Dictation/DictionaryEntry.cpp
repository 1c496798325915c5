/*
 * Trims the heard form of a dictionary entry and maps entries to and from JSON objects, using the
 * same three keys in both directions.
 */
#include "LauncherCore/Dictation/DictionaryEntry.h"

#include "LauncherCore/Storage/JSONCoding.h"

QString DictionaryEntry::trimmedHeard() const
{
    qsizetype start = 0;
    qsizetype end = heard.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(heard[start]))
        ++start;
    // The bound on start keeps an all-blank text from running past it: both indexes meet at the
    // end and the result is empty.
    while (end > start && blank(heard[end - 1]))
        --end;
    return heard.mid(start, end - start);
}

QJsonObject DictionaryEntry::toJson() const
{
    return {
        { QStringLiteral("id"), JsonUuid::encode(id) },
        { QStringLiteral("heard"), heard },
        { QStringLiteral("written"), written },
    };
}

std::optional<DictionaryEntry> DictionaryEntry::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto id = JsonUuid::decode(object.value(QStringLiteral("id")));
    const auto heard = JsonCoder<QString>::decode(object.value(QStringLiteral("heard")));
    const auto written = JsonCoder<QString>::decode(object.value(QStringLiteral("written")));
    // One member that fails to decode rejects the whole entry, so no partly filled entry is
    // returned.
    if (!id || !heard || !written)
        return std::nullopt;
    return DictionaryEntry { *id, *heard, *written };
}
