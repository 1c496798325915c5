#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// A web address or folder reached by a short alias; "{query}" in the template takes what is typed
// after the alias. Stored in "quicklinks.json" as {"alias", "id", "name", "template"}.
struct Quicklink {
    struct Match;

    QUuid id;
    QString name;
    QString alias;
    // The template ("template" in JSON): a URL, or a path starting with "/" or "~".
    QString templateText;

    bool takesQuery() const;
    // The address for a query: web templates get the query percent-encoded, path templates get it as
    // it is. Nothing when the result is no valid URL, or when the query would leave a path's folder.
    std::optional<QUrl> url(const QString& query) const;

    // The first quicklink whose alias equals the query's first word (ignoring case), with the rest
    // of the query after that word's following space.
    static std::optional<Match> match(const QString& query, const QList<Quicklink>& quicklinks);
    static const QList<Quicklink>& defaults();

    QJsonObject toJson() const;
    static std::optional<Quicklink> fromJson(const QJsonValue& json);

    friend bool operator==(const Quicklink&, const Quicklink&) = default;
};

struct Quicklink::Match {
    Quicklink quicklink;
    QString rest;
};

inline const QString quicklinkPlaceholder = QStringLiteral("{query}");

size_t qHash(const Quicklink& quicklink, size_t seed = 0);
