/*
 * Checks quicklinks from the built-in list to their JSON form. A typed query is first matched by
 * alias, which yields the link and the remaining text; that text is then put into the template,
 * giving a web address, a file URL or nothing. Most cases sit in tables where an empty optional
 * means the input must be refused. Folder templates get extra cases, since typed text must not
 * lead outside the folder they name.
 */
#include "LauncherCore/Quicklinks/Quicklink.h"

#include "support/TempHome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The name is just the alias in capitals. The id is new on each call, so two links built from the
// same arguments are still not the same link.
Quicklink link(const QString& alias, const QString& templateText)
{
    return Quicklink { QUuid::createUuid(), alias.toUpper(), alias, templateText };
}

// The reference points into the shared default list, so it outlives the call. An unknown name
// throws, which fails the test instead of handing back a wrong link.
const Quicklink& defaultNamed(const QString& name)
{
    for (const Quicklink& quicklink : Quicklink::defaults()) {
        if (quicklink.name == name)
            return quicklink;
    }
    throw std::runtime_error("no such default");
}

} // namespace

TEST(QuicklinkTest, DefaultsAreTheSixStarterLinks)
{
    const QList<Quicklink>& defaults = Quicklink::defaults();
    ASSERT_EQ(defaults.size(), 6);
    const QStringList names { "Search Google", "Search GitHub", "Search YouTube", "Search Wikipedia", "Translate",
                              "Open Downloads" };
    const QStringList aliases { "g", "gh", "yt", "wiki", "tr", "dl" };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(defaults[i].name, names[i]);
        EXPECT_EQ(defaults[i].alias, aliases[i]);
        // The first five are web searches that take a query; the last opens a folder and takes
        // none.
        EXPECT_EQ(defaults[i].takesQuery(), i < 5);
        if (i < 5) {
            EXPECT_TRUE(defaults[i].templateText.startsWith(QStringLiteral("https://")));
        }
    }
    // Built once: the same ids on every read.
    EXPECT_EQ(Quicklink::defaults()[0].id, defaults[0].id);
    EXPECT_NE(defaults[0].id, defaults[1].id);

    const QUrl web = *defaultNamed(QStringLiteral("Search YouTube")).url(QStringLiteral("cats"));
    EXPECT_EQ(web.path(), QStringLiteral("/results"));
    EXPECT_EQ(web.query(), QStringLiteral("search_query=cats"));
    const QUrl translate = *defaultNamed(QStringLiteral("Translate")).url(QStringLiteral("guten tag"));
    EXPECT_EQ(translate.path(), QStringLiteral("/"));
    // Asked for in encoded form, because the default form of query() would show the space decoded
    // and hide whether it had been escaped.
    EXPECT_EQ(translate.query(QUrl::FullyEncoded), QStringLiteral("sl=auto&tl=en&text=guten%20tag"));
    const QUrl wiki = *defaultNamed(QStringLiteral("Search Wikipedia")).url(QStringLiteral("x"));
    EXPECT_EQ(wiki.path(), QStringLiteral("/wiki/Special:Search"));
    EXPECT_EQ(wiki.query(), QStringLiteral("search=x"));
}

TEST(QuicklinkTest, FillsTemplates)
{
    // Declared ahead of the table, whose ~ cases call QDir::homePath() while it is being built,
    // and kept until the last template has been expanded.
    TempHome home;
    struct Case {
        QString templateText;
        QString query;
        std::optional<QString> url; // fully encoded
    };
    // Outer white space is trimmed but inner spaces are kept, so "  two  words \t" becomes
    // two%20%20words. For folders a ".." counts only as a whole path segment: "..hidden" is an
    // ordinary name, while "a/../../etc" goes down one level and up two, ending above Projects.
    const Case cases[] = {
        { "https://example.com/search?q={query}", "cats", "https://example.com/search?q=cats" },
        { "https://example.com/search?q={query}", "  two  words \t", "https://example.com/search?q=two%20%20words" },
        // The five characters that would break the parameter are always escaped; "/" and ":" are kept.
        { "https://example.com/search?q={query}", "a&b=c+d?#e", "https://example.com/search?q=a%26b%3Dc%2Bd%3F%23e" },
        { "https://example.com/search?q={query}", "a/b:c", "https://example.com/search?q=a/b:c" },
        { "https://example.com/search?q={query}", "café", "https://example.com/search?q=caf%C3%A9" },
        { "https://example.com/search?q={query}", "100%", "https://example.com/search?q=100%25" },
        { "https://example.com/{query}/{query}", "x y", "https://example.com/x%20y/x%20y" },
        { "https://example.com/fixed", "ignored", "https://example.com/fixed" },
        { "https://exa mple.com/?q={query}", "x", std::nullopt },
        { "not a url {query}", "x", std::nullopt },
        { "/srv/share/{query}", "my app", "file:///srv/share/my%20app" },
        { "~/Projects/{query}", "my app", "file://" + QDir::homePath() + "/Projects/my%20app" },
        { "~/Downloads", "anything", "file://" + QDir::homePath() + "/Downloads" },
        { "~", "", "file://" + QDir::homePath() },
        // The typed part may go deeper but never climb out of the template's folder.
        { "~/Projects/{query}", "app/src", "file://" + QDir::homePath() + "/Projects/app/src" },
        { "~/Projects/{query}", "../.ssh", std::nullopt },
        { "~/Projects/{query}", "a/../../etc", std::nullopt },
        { "~/Projects/{query}", "..", std::nullopt },
        { "~/Projects/{query}", "..hidden", "file://" + QDir::homePath() + "/Projects/..hidden" },
        // A template's own ".." is the user's choice.
        { "/srv/../opt", "x", "file:///srv/../opt" },
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = link(QStringLiteral("x"), c.templateText).url(c.query);
        SCOPED_TRACE(c.templateText.toStdString() + " <- " + c.query.toStdString());
        // Comparing presence first stops the case before either optional is dereferenced, and
        // prints the URL that should have been refused.
        ASSERT_EQ(url.has_value(), c.url.has_value()) << (url ? url->toString().toStdString() : "");
        if (url) {
            // The expected text goes through QUrl as well, so a home path with characters that
            // need escaping compares alike on both sides.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QUrl(*c.url).toString(QUrl::FullyEncoded));
        }
    }
    const QUrl folder = *link(QStringLiteral("p"), QStringLiteral("~/Projects/{query}")).url(QStringLiteral("my app"));
    // The %20 in the URL must turn back into a plain space once it is used as a path on disk.
    EXPECT_EQ(folder.toLocalFile(), QDir::homePath() + QStringLiteral("/Projects/my app"));
}

// Leading spaces are skipped and the first word must equal an alias in full, ignoring case, so
// "google" does not match "g". One space after the alias is consumed and the rest is kept as
// typed: "gh  two  words" leaves " two  words". An alias alone matches with nothing left over.
TEST(QuicklinkTest, MatchesTheAliasOfTheFirstWord)
{
    const QList<Quicklink>& defaults = Quicklink::defaults();
    struct Case {
        QString query;
        std::optional<QString> name;
        QString rest;
    };
    const Case cases[] = {
        { "g cats", "Search Google", "cats" },
        { "G Cats", "Search Google", "Cats" },
        { "wiki", "Search Wikipedia", "" },
        { "gh  two  words", "Search GitHub", " two  words" },
        { "   yt music", "Search YouTube", "music" },
        { "google cats", std::nullopt, "" },
        { "", std::nullopt, "" },
        { "    ", std::nullopt, "" },
        { "cats g", std::nullopt, "" },
    };
    for (const Case& c : cases) {
        const std::optional<Quicklink::Match> match = Quicklink::match(c.query, defaults);
        SCOPED_TRACE(c.query.toStdString());
        ASSERT_EQ(match.has_value(), c.name.has_value());
        if (match) {
            EXPECT_EQ(match->quicklink.name, *c.name);
            EXPECT_EQ(match->rest, c.rest);
        }
    }

    // The aliases differ only in case and therefore clash; the earlier link in the list wins.
    const QList<Quicklink> twins { link(QStringLiteral("d"), QStringLiteral("https://one.example/{query}")),
                                   link(QStringLiteral("D"), QStringLiteral("https://two.example/{query}")) };
    EXPECT_EQ(Quicklink::match(QStringLiteral("d x"), twins)->quicklink, twins[0]);
}

TEST(QuicklinkTest, JsonFormNeedsAllFourKeys)
{
    // A fixed id, so that its stored spelling can be compared literally: capitals without braces,
    // though it is parsed from lower case with them.
    const Quicklink original { QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")),
                               QStringLiteral("Docs"), QStringLiteral("d"), QStringLiteral("https://docs.example/?q={query}") };
    const QJsonObject json = original.toJson();
    EXPECT_EQ(json.keys(), (QStringList { "alias", "id", "name", "template" }));
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(Quicklink::fromJson(json), original);

    // Members the type does not know are ignored, so data with additional keys still loads.
    QJsonObject extra = json;
    extra.insert(QStringLiteral("color"), QStringLiteral("red"));
    EXPECT_EQ(Quicklink::fromJson(extra), original);

    // Each round works on fresh copies with one key removed or turned into a number, so a refusal
    // can be traced to that key alone.
    for (const QString& key : json.keys()) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(Quicklink::fromJson(missing)) << key.toStdString();
        QJsonObject wrongType = json;
        wrongType.insert(key, 7);
        EXPECT_FALSE(Quicklink::fromJson(wrongType)) << key.toStdString();
    }
    EXPECT_FALSE(Quicklink::fromJson(QJsonValue(QStringLiteral("x"))));
    QJsonObject badId = json;
    badId.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
    EXPECT_FALSE(Quicklink::fromJson(badId));
}
