/*
 * Checks how a Snippet is written to and read from JSON, how a list of them is decoded, and what
 * the built-in examples contain. Reading is strict about the four members: one that is missing or
 * of the wrong type refuses the record, and one refused record refuses its list.
 */
#include "LauncherCore/Snippets/Snippet.h"
#include "LauncherCore/Storage/JSONCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Malformed JSON gives an empty object rather than an error, so a typo in a refusal case would
// still be refused, but for missing members.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(SnippetTest, RoundTripsThroughJsonWithUpperCaseId)
{
    const Snippet snippet { QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b")),
                            QStringLiteral("Greeting"), QStringLiteral(";hi"), QStringLiteral("Hello {clipboard}") };
    const QJsonObject json = snippet.toJson();
    EXPECT_EQ(json.value("id").toString(), QStringLiteral("6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B"));
    // QJsonObject lists its keys sorted, so this pins down the exact set of members, not the order
    // they were added in.
    EXPECT_EQ(json.keys(), (QStringList { "id", "keyword", "name", "text" }));
    EXPECT_EQ(Snippet::fromJson(json), snippet);
}

TEST(SnippetTest, ReadsLowerCaseIdsAndIgnoresUnknownKeys)
{
    const auto snippet = Snippet::fromJson(parse(
        R"({"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","name":"n","keyword":"","text":"t","extra":1})"));
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->id, QUuid::fromString(QStringLiteral("6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B")));
    // An empty keyword is valid; a missing one is refused, as the next test shows.
    EXPECT_TRUE(snippet->keyword.isEmpty());
}

TEST(SnippetTest, RefusesMissingOrMistypedMembers)
{
    // Each record spoils one member and keeps the other three valid, so a record that gets through
    // points to the check that failed.
    const char* bad[] = {
        R"({"name":"n","keyword":"k","text":"t"})",
        R"({"id":"not-a-uuid","name":"n","keyword":"k","text":"t"})",
        R"({"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","keyword":"k","text":"t"})",
        R"({"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","name":"n","text":"t"})",
        R"({"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","name":"n","keyword":"k"})",
        R"({"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","name":"n","keyword":7,"text":"t"})",
        R"({"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","name":null,"keyword":"k","text":"t"})",
        R"({"id":42,"name":"n","keyword":"k","text":"t"})",
    };
    for (const char* json : bad)
        EXPECT_FALSE(Snippet::fromJson(parse(json))) << json;
    EXPECT_FALSE(Snippet::fromJson(QJsonValue(QStringLiteral("snippet"))));
}

TEST(SnippetTest, OneBadRecordFailsTheWholeList)
{
    // The good record comes first, so a decoder that kept what it had read so far would return a
    // list here.
    QJsonArray list { Snippet::examples()[0].toJson(), parse(R"({"name":"broken"})") };
    EXPECT_FALSE(JsonCoder<QList<Snippet>>::decode(list));
    // The same list decodes once the broken record is gone, which shows that record caused the
    // refusal.
    list.removeLast();
    EXPECT_EQ(JsonCoder<QList<Snippet>>::decode(list), QList<Snippet> { Snippet::examples()[0] });
}

TEST(SnippetTest, ExamplesAreTheThreeDefaultsWithStableIds)
{
    const QList<Snippet>& examples = Snippet::examples();
    ASSERT_EQ(examples.size(), 3);
    EXPECT_EQ(examples[0].name, QStringLiteral("Today's date"));
    EXPECT_EQ(examples[0].keyword, QStringLiteral(";date"));
    EXPECT_EQ(examples[0].text, QStringLiteral("{date}"));
    EXPECT_EQ(examples[1].name, QStringLiteral("Email signature"));
    EXPECT_EQ(examples[1].keyword, QStringLiteral(";sig"));
    EXPECT_EQ(examples[1].text, QStringLiteral("Best,\n{cursor}"));
    EXPECT_EQ(examples[2].name, QStringLiteral("Shrug"));
    EXPECT_EQ(examples[2].keyword, QStringLiteral(";shrug"));
    const QString shrug = examples[2].text;
    // Each of the nine characters is one UTF-16 unit, so a backslash lost or doubled in escaping
    // changes the size. The check also stops the test before index 4 is read from a shorter
    // string.
    ASSERT_EQ(shrug.size(), 9);
    EXPECT_EQ(shrug, QString::fromUtf8("\u00AF\\_(\u30C4)_/\u00AF"));
    EXPECT_EQ(shrug[4], QChar(0x30C4));

    QSet<QUuid> ids;
    for (const Snippet& snippet : examples) {
        EXPECT_FALSE(snippet.id.isNull());
        ids.insert(snippet.id);
    }
    // A set drops duplicates, so three entries mean three different ids.
    EXPECT_EQ(ids.size(), 3);
    // Asks for the list again; ids made afresh on each call would differ.
    EXPECT_EQ(Snippet::examples()[0].id, examples[0].id);
}
