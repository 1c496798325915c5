/*
 * Finds the quicklink a typed line refers to, builds the address it opens and converts quicklinks
 * to and from JSON. match splits the line into an alias and a rest; the rest is what url takes as
 * its query. url then goes one of two ways, depending on how the template starts: a path is filled
 * with the plain text and has its tilde expanded, while a web address is filled with
 * percent-encoded text and checked as a URL.
 */
#include "LauncherCore/Quicklinks/Quicklink.h"

#include "LauncherCore/Text/BlankTrimming.h"

#include "LauncherCore/Storage/JSONCoding.h"

#include <QDir>
#include <QHashFunctions>

namespace {

QString trimSpacesAndTabs(QStringView text)
{
    return BlankTrimming::trimmedSpacesAndTabs(text).toString();
}

// A typed query must not climb out of the folder a path template names.
bool climbsOutOfFolder(const QString& query)
{
    // Whole components are compared, so "a/../b" is caught while "a..b" passes as an ordinary
    // name.
    const QStringList components = query.split(u'/');
    return components.contains(QStringLiteral(".."));
}

QString expandTilde(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    // Only the user's own home is expanded: "~/Downloads" keeps its slash after the home path, and
    // "~name/x" is returned unchanged.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Everything a URL query component allows except "&", "+", "=", "?" and "#", which would split
// or end the parameter the query goes into.
QString encodeQuery(const QString& query)
{
    // Letters, digits and "-._~" are kept by Qt anyway. "a&b c" becomes "a%26b%20c"; other
    // characters are encoded byte by byte from UTF-8, so the result is plain ASCII.
    static const QByteArray keptAsIs = QByteArrayLiteral("!$'()*,/:;@");
    return QString::fromLatin1(query.toUtf8().toPercentEncoding(keptAsIs));
}

} // namespace

bool Quicklink::takesQuery() const
{
    return templateText.contains(quicklinkPlaceholder);
}

std::optional<QUrl> Quicklink::url(const QString& query) const
{
    const QString trimmed = trimSpacesAndTabs(query);
    if (templateText.startsWith(u'/') || templateText.startsWith(u'~')) {
        // A template without the placeholder ignores the query, so dots typed after it do no harm
        // to the path and are not refused.
        if (takesQuery() && climbsOutOfFolder(trimmed))
            return std::nullopt;
        QString path = templateText;
        // Every placeholder is replaced, and this happens before the tilde is expanded, so the
        // home path itself is never searched for one.
        path.replace(quicklinkPlaceholder, trimmed);
        return QUrl::fromLocalFile(expandTilde(path));
    }
    QString text = templateText;
    text.replace(quicklinkPlaceholder, encodeQuery(trimmed));
    // Strict mode refuses a malformed address instead of repairing it. An address without a
    // scheme, such as "example.com/x", parses as relative and gives nothing.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

std::optional<Quicklink::Match> Quicklink::match(const QString& query, const QList<Quicklink>& quicklinks)
{
    // Split at the first space into at most two parts, dropping empty parts.
    qsizetype start = 0;
    while (start < query.size() && query[start] == u' ')
        ++start;
    if (start == query.size())
        return std::nullopt;
    // For "  gh  qt" start is 2 and space is 4, so the word is "gh" and the rest is " qt". Further
    // spaces stay in the rest; url trims them. With no space after the word, the rest is empty.
    const qsizetype space = query.indexOf(u' ', start);
    const QString word = (space < 0 ? query.mid(start) : query.mid(start, space - start)).toLower();
    const QString rest = space < 0 ? QString() : query.mid(space + 1);
    for (const Quicklink& quicklink : quicklinks) {
        // List order decides between equal aliases. The word has at least one character here, so
        // an empty alias never matches.
        if (quicklink.alias.toLower() == word)
            return Match { quicklink, rest };
    }
    return std::nullopt;
}

const QList<Quicklink>& Quicklink::defaults()
{
    // The list is built once, at the first call, so the random ids stay the same while the program
    // runs but differ in the next run.
    static const QList<Quicklink> list {
        { QUuid::createUuid(), QStringLiteral("Search Google"), QStringLiteral("g"),
          QStringLiteral("https://www.google.com/search?q={query}") },
        { QUuid::createUuid(), QStringLiteral("Search GitHub"), QStringLiteral("gh"),
          QStringLiteral("https://github.com/search?q={query}") },
        { QUuid::createUuid(), QStringLiteral("Search YouTube"), QStringLiteral("yt"),
          QStringLiteral("https://www.youtube.com/results?search_query={query}") },
        { QUuid::createUuid(), QStringLiteral("Search Wikipedia"), QStringLiteral("wiki"),
          QStringLiteral("https://en.wikipedia.org/wiki/Special:Search?search={query}") },
        { QUuid::createUuid(), QStringLiteral("Translate"), QStringLiteral("tr"),
          QStringLiteral("https://translate.google.com/?sl=auto&tl=en&text={query}") },
        { QUuid::createUuid(), QStringLiteral("Open Downloads"), QStringLiteral("dl"), QStringLiteral("~/Downloads") },
    };
    return list;
}

QJsonObject Quicklink::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), JsonUuid::encode(id) },
        { QStringLiteral("name"), name },
        { QStringLiteral("alias"), alias },
        { QStringLiteral("template"), templateText },
    };
}

std::optional<Quicklink> Quicklink::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const std::optional<QUuid> id = JsonUuid::decode(object.value(QStringLiteral("id")));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue alias = object.value(QStringLiteral("alias"));
    const QJsonValue templateText = object.value(QStringLiteral("template"));
    // All four members are required, and a missing one fails these tests like a wrong type. Empty
    // texts are accepted.
    if (!id || !name.isString() || !alias.isString() || !templateText.isString())
        return std::nullopt;
    return Quicklink { *id, name.toString(), alias.toString(), templateText.toString() };
}

// Uses the same four fields as the defaulted equality, so equal quicklinks hash alike; a new field
// should keep that true.
size_t qHash(const Quicklink& quicklink, size_t seed)
{
    return qHashMulti(seed, quicklink.id, quicklink.name, quicklink.alias, quicklink.templateText);
}
