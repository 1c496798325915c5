#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A named persona: its instructions are the system prompt of every answer in its chats.
struct AIAgent {
    QString id;
    QString name;
    QString instructions;
    QString icon;       // symbol name
    QString providerID {}; // empty: the selected provider
    QString model {};      // empty: the model chosen for that provider

    // The default agent; its instructions are also the system prompt of commands run outside a chat.
    static const AIAgent& general();
    // The four built-in agents, general first.
    static const QList<AIAgent>& defaults();

    QJsonObject toJson() const;
    static std::optional<AIAgent> fromJson(const QJsonValue& json);

    bool operator==(const AIAgent&) const = default;
};

size_t qHash(const AIAgent& agent, size_t seed = 0);
