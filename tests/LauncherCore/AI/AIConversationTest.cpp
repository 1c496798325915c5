/*
 * Covers the titles given to AI conversations and the JSON form in which conversations and their
 * messages are written and read. The sample function builds one fixed conversation with two
 * images, and the JSON tests derive their inputs from it by changing one thing at a time. Writing
 * normalizes some values, such as the case of the id and the precision of the time, and reading
 * refuses whatever does not fit.
 */
#include "LauncherCore/AI/AIConversation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

// Counts characters as a reader sees them, so one flag counts once. The finder starts at position
// 0 and each step moves to the next boundary, the end of the text included, until -1 says there
// are no more.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

TEST(AIConversationTest, TitleIsTheFirstLineTrimmedAndShortened)
{
    // Sixty characters is the longest title kept whole. At 61, the first 57 are kept and an
    // ellipsis is added, which makes 58. The flags show that the cut counts visible characters: 57
    // flags are 228 UTF-16 units, and none is split.
    const QString sixty(60, 'a');
    const QString sixtyOne = QString(57, 'b') + "cdef";
    const QString flags = QString("🇫🇷").repeated(61); // one character each, four UTF-16 units
    // Empty lines at the start are skipped, but a line of spaces counts as the first line.
    // Trimmed, it leaves nothing, so the fallback title is used even though "second line" follows.
    // Trimming also removes the carriage return of a Windows line ending.
    const struct {
        QString question;
        QString title;
    } cases[] = {
        { "\n\n  word  \nsecond", "word" },
        { "\t Plan a trip \t", "Plan a trip" },
        { "first\r\nsecond", "first" },
        { sixty, sixty },
        { sixtyOne, QString(57, 'b') + "…" },
        { flags, QString("🇫🇷").repeated(57) + "…" },
        { "", "Image question" },
        { "\n\n\n", "Image question" },
        { "    \nsecond line", "Image question" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(AIConversation::titleFor(test.question), test.title) << test.question.toStdString();
    EXPECT_EQ(graphemeCount(AIConversation::titleFor(sixtyOne)), 58);
}

AIConversation sample()
{
    // The explicit length counts 4 escaped bytes and 10 letters and signs; the bytes are binary
    // data, not valid UTF-8 text.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0jpeg-bytes", 14);
    return AIConversation {
        QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
        "Trip",
        "editor",
        { AIMessage { AIMessage::Role::user, "What is this?", { jpeg, QByteArray("\x89PNG", 4) } },
          AIMessage { AIMessage::Role::assistant, "A photo.", {} } },
        QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC),
    };
}

TEST(AIConversationTest, JsonUsesUpperCaseIdInternetDateAndBase64Images)
{
    const AIConversation conversation = sample();
    const QJsonObject json = conversation.toJson();
    EXPECT_EQ(json.keys(), (QStringList { "agentID", "id", "messages", "title", "updatedAt" }));
    // Written in upper case although sample() parses a lower-case id; both spell the same UUID, so
    // reading back still gives an equal conversation.
    EXPECT_EQ(json.value("id").toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(json.value("updatedAt").toString(), "2025-03-04T05:06:07Z");
    const QJsonObject first = json.value("messages").toArray().at(0).toObject();
    EXPECT_EQ(first.value("role").toString(), "user");
    EXPECT_EQ(first.value("images").toArray().at(1).toString(), "iVBORw==");
    // A message without images still gets the member, as an empty array.
    EXPECT_EQ(json.value("messages").toArray().at(1).toObject().value("images"), QJsonArray());
    EXPECT_EQ(AIConversation::fromJson(json), conversation);
}

TEST(AIConversationTest, SubSecondTimesAreWrittenToTheSecond)
{
    AIConversation conversation = sample();
    // Rounding 870 ms would give 05:06:08; the fraction is dropped instead, so a conversation with
    // a sub-second time does not come back equal.
    conversation.updatedAt = conversation.updatedAt.addMSecs(870);
    const QJsonObject json = conversation.toJson();
    EXPECT_EQ(json.value("updatedAt").toString(), "2025-03-04T05:06:07Z");
    EXPECT_EQ(AIConversation::fromJson(json)->updatedAt, sample().updatedAt);
}

TEST(AIConversationTest, MessageWithoutImagesReadsAsNoneAndIsWrittenBackWithEmptyArray)
{
    // The images member may be left out when reading, unlike role and text.
    const auto message = AIMessage::fromJson(QJsonObject { { "role", "assistant" }, { "text", "hi" } });
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->images.isEmpty());
    EXPECT_EQ(QJsonDocument(message->toJson()).toJson(QJsonDocument::Compact),
              R"({"images":[],"role":"assistant","text":"hi"})");
}

TEST(AIConversationTest, DecodeRefusesMissingMembersWrongTypesAndBadValues)
{
    const QJsonObject valid = sample().toJson();
    for (const QString& key : valid.keys()) {
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_FALSE(AIConversation::fromJson(missing)) << key.toStdString();
        QJsonObject wrongType = valid;
        // A boolean is wrong for all five members, which are strings except for the messages
        // array.
        wrongType.insert(key, QJsonValue(true));
        EXPECT_FALSE(AIConversation::fromJson(wrongType)) << key.toStdString();
    }
    // Swaps in a single message and leaves the rest valid, so a refusal can only come from that
    // message.
    const auto withMessage = [&](const QJsonObject& message) {
        QJsonObject object = valid;
        object.insert("messages", QJsonArray { message });
        return object;
    };
    // Refusing "***" takes strict decoding, because QByteArray's Base64 decoding skips invalid
    // characters by default. One bad image or message is enough to refuse the whole conversation.
    const struct {
        const char* what;
        QJsonObject object;
    } bad[] = {
        { "unknown role", withMessage({ { "role", "system" }, { "text", "x" } }) },
        { "message without text", withMessage({ { "role", "user" } }) },
        { "message without role", withMessage({ { "text", "x" } }) },
        { "image not base64", withMessage({ { "role", "user" }, { "text", "" }, { "images", QJsonArray { "***" } } }) },
        { "images not strings", withMessage({ { "role", "user" }, { "text", "" }, { "images", QJsonArray { 1 } } }) },
        { "id not a uuid", [&] { QJsonObject o = valid; o.insert("id", "chat-1"); return o; }() },
        { "date not a date", [&] { QJsonObject o = valid; o.insert("updatedAt", "yesterday"); return o; }() },
        { "date as a number", [&] { QJsonObject o = valid; o.insert("updatedAt", 762930367.0); return o; }() },
    };
    for (const auto& test : bad)
        EXPECT_FALSE(AIConversation::fromJson(test.object)) << test.what;
}

} // namespace
