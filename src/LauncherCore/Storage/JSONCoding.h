/*
 * Turns values into JSON and back through a coder chosen by type at compile time: the primary
 * template calls the record's own toJson and fromJson, and specializations cover plain values,
 * lists, string-keyed maps, UUIDs and dates. The container coders call the coder of their element
 * type, so nested types work by recursion. Decoding checks the JSON type before converting, and a
 * nullopt from an inner element travels up to the outermost call. JsonDates and JsonUuid hold the
 * stored forms that the last two specializations forward to.
 */
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// How stored values become JSON and back. A record provides
//   QJsonObject toJson() const;
//   static std::optional<Record> fromJson(const QJsonValue&);
// where fromJson refuses (nullopt) when a required member is missing or has the wrong type,
// so a list with one bad element falls back as a whole, like any strict decoder.
template <class T>
struct JsonCoder {
    static QJsonValue encode(const T& value) { return value.toJson(); }
    static std::optional<T> decode(const QJsonValue& json) { return T::fromJson(json); }
};

template <>
struct JsonCoder<QString> {
    static QJsonValue encode(const QString& value) { return value; }
    static std::optional<QString> decode(const QJsonValue& json)
    {
        // toString() on a non-string gives an empty string, so without this check a wrong type
        // would pass for stored empty text.
        if (!json.isString())
            return std::nullopt;
        return json.toString();
    }
};

template <>
struct JsonCoder<bool> {
    static QJsonValue encode(bool value) { return value; }
    static std::optional<bool> decode(const QJsonValue& json)
    {
        if (!json.isBool())
            return std::nullopt;
        return json.toBool();
    }
};

template <>
struct JsonCoder<double> {
    static QJsonValue encode(double value) { return value; }
    static std::optional<double> decode(const QJsonValue& json)
    {
        if (!json.isDouble())
            return std::nullopt;
        return json.toDouble();
    }
};

template <>
struct JsonCoder<int> {
    static QJsonValue encode(int value) { return value; }
    static std::optional<int> decode(const QJsonValue& json)
    {
        if (!json.isDouble())
            return std::nullopt;
        const double number = json.toDouble();
        // JSON has a single number type, so whole numbers are recognized by a round trip: 3.0
        // becomes 3 and compares equal, while 3.5 also becomes 3, differs and is refused.
        if (number != static_cast<double>(static_cast<int>(number)))
            return std::nullopt;
        return static_cast<int>(number);
    }
};

template <class T>
struct JsonCoder<QList<T>> {
    static QJsonValue encode(const QList<T>& values)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(JsonCoder<T>::encode(value));
        return array;
    }
    static std::optional<QList<T>> decode(const QJsonValue& json)
    {
        if (!json.isArray())
            return std::nullopt;
        // An empty array ends as an empty list, which callers can tell from the nullopt of a
        // failed decode.
        QList<T> values;
        const QJsonArray array = json.toArray();
        values.reserve(array.size());
        for (const QJsonValue& element : array) {
            std::optional<T> value = JsonCoder<T>::decode(element);
            if (!value)
                return std::nullopt;
            values.append(std::move(*value));
        }
        return values;
    }
};

template <class T>
struct JsonCoder<QMap<QString, T>> {
    static QJsonValue encode(const QMap<QString, T>& values)
    {
        QJsonObject object;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object.insert(it.key(), JsonCoder<T>::encode(it.value()));
        return object;
    }
    static std::optional<QMap<QString, T>> decode(const QJsonValue& json)
    {
        if (!json.isObject())
            return std::nullopt;
        QMap<QString, T> values;
        const QJsonObject object = json.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            std::optional<T> value = JsonCoder<T>::decode(it.value());
            // One undecodable member refuses the whole map, as in the list coder, so a partly read
            // map is never returned.
            if (!value)
                return std::nullopt;
            values.insert(it.key(), std::move(*value));
        }
        return values;
    }
};

namespace JsonDates {

// Stored dates are seconds since 2001-01-01 00:00:00 UTC, as a JSON number.
inline const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// Milliseconds become fractional seconds: 1500 ms after the reference date is stored as 1.5, and a
// date before it comes out negative.
inline QJsonValue encode(const QDateTime& date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

inline std::optional<QDateTime> decode(const QJsonValue& json)
{
    if (!json.isDouble())
        return std::nullopt;
    // The reverse of encode: 86400 gives 2001-01-02 00:00:00 UTC.
    return referenceDate().addMSecs(static_cast<qint64>(json.toDouble() * 1000.0));
}

} // namespace JsonDates

namespace JsonUuid {

// UUIDs are stored as upper-case text without braces.
inline QJsonValue encode(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

inline std::optional<QUuid> decode(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(json.toString());
    // fromString answers unparsable text with the null UUID, so a null result is accepted only
    // when the text really spells that UUID out.
    if (id.isNull() && json.toString() != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace JsonUuid

template <>
struct JsonCoder<QUuid> {
    static QJsonValue encode(const QUuid& value) { return JsonUuid::encode(value); }
    static std::optional<QUuid> decode(const QJsonValue& json) { return JsonUuid::decode(json); }
};

template <>
struct JsonCoder<QDateTime> {
    static QJsonValue encode(const QDateTime& value) { return JsonDates::encode(value); }
    static std::optional<QDateTime> decode(const QJsonValue& json) { return JsonDates::decode(json); }
};
