/*
 * Carries one chat message to and from JSON, with its role as a word and its image bytes as base64
 * text. Reading is strict: an unknown role, a missing text or a damaged image rejects the whole
 * message.
 */
#include "LauncherCore/AI/AIMessage.h"

#include "LauncherCore/Storage/JSONCoding.h"

#include <QHashFunctions>

QString AIMessage::rawValue(Role role)
{
    // These words are what roleFromRawValue() accepts, so change both together or stored messages
    // stop loading.
    return role == Role::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

std::optional<AIMessage::Role> AIMessage::roleFromRawValue(const QString& text)
{
    if (text == QLatin1String("user"))
        return Role::user;
    if (text == QLatin1String("assistant"))
        return Role::assistant;
    return std::nullopt;
}

QJsonObject AIMessage::toJson() const
{
    QJsonArray encoded;
    for (const QByteArray& image : images)
        encoded.append(QString::fromLatin1(image.toBase64()));
    return { { "role", rawValue(role) }, { "text", text }, { "images", encoded } };
}

std::optional<AIMessage> AIMessage::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto roleText = JsonCoder<QString>::decode(object.value("role"));
    const auto text = JsonCoder<QString>::decode(object.value("text"));
    if (!roleText || !text)
        return std::nullopt;
    const auto role = roleFromRawValue(*roleText);
    if (!role)
        return std::nullopt;
    AIMessage message { *role, *text, {} };
    // Only an absent key means no images. A key that is present, even with null, goes through the
    // decoder below.
    if (!object.contains("images"))
        return message;
    const auto encoded = JsonCoder<QList<QString>>::decode(object.value("images"));
    if (!encoded)
        return std::nullopt;
    for (const QString& base64 : *encoded) {
        // By default Qt skips invalid base64 characters and would return altered bytes; this
        // option makes it report the error instead.
        auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        message.images.append(*decoded);
    }
    return message;
}

size_t qHash(const AIMessage& message, size_t seed)
{
    // The role is hashed as its underlying number.
    return qHashMulti(seed, static_cast<int>(message.role), message.text, message.images);
}
