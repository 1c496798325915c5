#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// An action run on text selected in another application.
struct AICommand {
    QString id;
    QString title;
    QString prompt;     // the instruction sent before the user's text
    QString icon;       // symbol name
    QString providerID; // empty: the selected provider
    QString model;      // empty: the model chosen for that provider
    bool replacesSelection = false;

    // The user message for one selected text: the prompt, a blank line, then the text between
    // <text> tags, nothing trimmed or escaped.
    QString message(const QString& selectedText) const;

    // The twelve built-in commands, in order.
    static const QList<AICommand>& defaults();

    QJsonObject toJson() const;
    static std::optional<AICommand> fromJson(const QJsonValue& json);

    bool operator==(const AICommand&) const = default;
};

size_t qHash(const AICommand& command, size_t seed = 0);
