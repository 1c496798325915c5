/*
 * Checks how a DictionaryEntry is stored as JSON and which roles it plays. An entry must survive
 * the trip through toJson and fromJson, and JSON with a missing, mistyped or malformed member must
 * be refused. The second test derives both roles from the two texts: the trimmed heard form
 * decides the replacement rule, the written form the vocabulary.
 */
#include "LauncherCore/Dictation/DictionaryEntry.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Keeps a top-level array as an array, so that the last rejected text reaches fromJson as the
// wrong JSON type and not as an empty object.
QJsonValue parse(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

TEST(DictionaryEntryTest, JsonWritesUpperCaseIdAndRequiresEveryMember)
{
    const DictionaryEntry entry { QUuid::fromString(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427")),
                                  QStringLiteral("van trel"), QStringLiteral("Vantrel") };
    // QUuid prints lower case by itself, so the upper case has to come from toJson.
    EXPECT_EQ(entry.toJson().value("id").toString(), QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));
    EXPECT_EQ(DictionaryEntry::fromJson(entry.toJson()), entry);

    const char* rejected[] = {
        R"({"heard":"a","written":"b"})",
        R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","written":"b"})",
        R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","heard":"a"})",
        R"({"id":"not a uuid","heard":"a","written":"b"})",
        R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","heard":null,"written":"b"})",
        R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","heard":"a","written":7})",
        R"(["1B4E28BA-2FA1-11D2-883F-0016D3CCA427","a","b"])",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(DictionaryEntry::fromJson(parse(text))) << text;
}

TEST(DictionaryEntryTest, RuleAndVocabularyRoles)
{
    // The roles are independent: an empty written form is still a rule that deletes "um", and a
    // blank heard form still leaves "Vantrel" as vocabulary.
    const struct {
        const char* heard;
        const char* written;
        bool rule;
        bool vocabulary;
        const char* trimmed;
    } cases[] = {
        { "van trel", "Vantrel", true, true, "van trel" },
        { " \t van trel\t ", "Vantrel", true, true, "van trel" },
        { "", "Vantrel", false, true, "" },
        { " \t", "Vantrel", false, true, "" },
        { "um", "", true, false, "um" },
        { "\n", " ", true, true, "\n" }, // line breaks are not trimmed; a lone space is still vocabulary
    };
    for (const auto& c : cases) {
        const DictionaryEntry entry { QUuid::createUuid(), QString::fromUtf8(c.heard), QString::fromUtf8(c.written) };
        EXPECT_EQ(entry.isReplacementRule(), c.rule) << c.heard;
        EXPECT_EQ(entry.isVocabulary(), c.vocabulary) << c.written;
        EXPECT_EQ(entry.trimmedHeard(), QString::fromUtf8(c.trimmed)) << c.heard;
    }
}

} // namespace
