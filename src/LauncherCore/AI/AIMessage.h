#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One message of a conversation as it is sent to a provider. The system prompt travels beside
// the messages, so there is no system role.
struct AIMessage {
    enum class Role { user, assistant };

    Role role = Role::user;
    QString text;              // may be empty when images are attached
    QList<QByteArray> images;  // encoded PNG or JPEG files

    static QString rawValue(Role role);
    static std::optional<Role> roleFromRawValue(const QString& text);

    // Images are written as standard base64; a stored message without "images" has none.
    QJsonObject toJson() const;
    static std::optional<AIMessage> fromJson(const QJsonValue& json);

    bool operator==(const AIMessage&) const = default;
};

size_t qHash(const AIMessage& message, size_t seed = 0);
