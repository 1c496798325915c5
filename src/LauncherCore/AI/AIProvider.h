#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One AI service endpoint and the wire dialect it speaks.
struct AIProvider {
    enum class Kind {
        anthropic,        // the messages API
        openAICompatible, // the chat-completions API
    };

    QString id;
    QString name;
    Kind kind = Kind::openAICompatible;
    QString baseURL; // API root without a trailing slash; request paths are appended as text
    bool needsKey = true;
    QString defaultModel; // empty: none

    // The keyring account holding this provider's API key.
    QString keychainAccount() const;

    // The eight built-in providers, in their fixed order.
    static const QList<AIProvider>& presets();
    static std::optional<AIProvider> preset(const QString& id);

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& text);

    QJsonObject toJson() const;
    static std::optional<AIProvider> fromJson(const QJsonValue& json);

    bool operator==(const AIProvider&) const = default;
};

size_t qHash(const AIProvider& provider, size_t seed = 0);
