/*
 * Converts snippets to and from JSON objects, supplies the built-in list and hashes a snippet.
 * Writing and reading share the same four keys, and the id passes through JsonUuid both ways, so a
 * change on one side needs its counterpart on the other. The hash mixes in the same four fields
 * that equality compares, so equal snippets hash alike.
 */
#include "LauncherCore/Snippets/Snippet.h"

#include "LauncherCore/Storage/JSONCoding.h"

#include <QHashFunctions>

QJsonObject Snippet::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), JsonUuid::encode(id) },
        { QStringLiteral("name"), name },
        { QStringLiteral("keyword"), keyword },
        { QStringLiteral("text"), text },
    };
}

std::optional<Snippet> Snippet::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const std::optional<QUuid> id = JsonUuid::decode(object.value(QStringLiteral("id")));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue keyword = object.value(QStringLiteral("keyword"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    // A missing key reads as an undefined value, which fails isString just as a number does. One
    // bad field rejects the snippet, while empty strings pass.
    if (!id || !name.isString() || !keyword.isString() || !text.isString())
        return std::nullopt;
    return Snippet { *id, name.toString(), keyword.toString(), text.toString() };
}

const QList<Snippet>& Snippet::examples()
{
    static const QList<Snippet> list {
        { QUuid::createUuid(), QStringLiteral("Today's date"), QStringLiteral(";date"), QStringLiteral("{date}") },
        { QUuid::createUuid(), QStringLiteral("Email signature"), QStringLiteral(";sig"), QStringLiteral("Best,\n{cursor}") },
        { QUuid::createUuid(), QStringLiteral("Shrug"), QStringLiteral(";shrug"),
          QString::fromUtf8("\u00AF\\_(\u30C4)_/\u00AF") },
    };
    return list;
}

size_t qHash(const Snippet& snippet, size_t seed)
{
    return qHashMulti(seed, snippet.id, snippet.name, snippet.keyword, snippet.text);
}
