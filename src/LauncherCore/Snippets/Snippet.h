#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A named text the user inserts from the launcher or by typing its keyword in any application.
// An empty keyword means the snippet is never expanded by typing.
struct Snippet {
    QUuid id;
    QString name;
    QString keyword;
    QString text;

    bool operator==(const Snippet&) const = default;

    // {"id", "name", "keyword", "text"}; the id is written as upper-case text.
    QJsonObject toJson() const;
    // Refuses an object that lacks any of the four keys or holds one of the wrong type.
    static std::optional<Snippet> fromJson(const QJsonValue& json);

    // The list used while no snippet file is readable. The ids are made once per process,
    // so repeated reads name the same snippets.
    static const QList<Snippet>& examples();
};

size_t qHash(const Snippet& snippet, size_t seed = 0);
