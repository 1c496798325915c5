/*
 * Pins down how AIClient's static parsers turn provider bytes into values, with no network
 * involved. Stream events go through the local decode helper, which wraps raw text as an SSE event
 * and passes the dialect along; failed response bodies and model lists go to their parsers
 * directly. The expectations mostly sit in tables, so covering a new input means adding a row.
 * Across the tests, unknown or unreadable stream data is ignored, while an error object or a
 * malformed model list becomes an error value.
 */
#include "LauncherCore/AI/AIClient.h"

#include <gtest/gtest.h>

namespace {

using Decoded = AIClient::Decoded;
using K = AIProvider::Kind;

std::expected<Decoded, AIError> decode(const char* data, K kind)
{
    // The event's first member stays empty, so the result can depend only on the data text and on
    // the dialect given.
    return AIClient::decode(SSEEvent { std::nullopt, QString::fromUtf8(data) }, kind);
}

TEST(AIClientDecodeTest, EventsOfBothDialects)
{
    // The dialects differ on empty text: empty content in a chat completion counts as nothing,
    // while an empty text_delta is still a chunk. A true second argument to chunk marks text that
    // also ends the answer, so "end" with finish reason "length" gives one result carrying both
    // facts. [DONE] is matched after trimming, but its case matters.
    const struct {
        const char* data;
        K kind;
        Decoded expected;
    } cases[] = {
        { "[DONE]", K::anthropic, Decoded::done() },
        { "  [DONE]\t", K::openAICompatible, Decoded::done() },
        { "[done]", K::openAICompatible, Decoded::nothing() },
        { "keep-alive", K::openAICompatible, Decoded::nothing() },
        { "[1,2]", K::openAICompatible, Decoded::nothing() },
        { "{\"choices\":[", K::openAICompatible, Decoded::nothing() },
        // chat completions
        { R"({"choices":[{"delta":{"content":"Hel"}}]})", K::openAICompatible, Decoded::chunk("Hel") },
        { R"({"choices":[{"delta":{"content":""}}]})", K::openAICompatible, Decoded::nothing() },
        { R"({"choices":[{"delta":{"content":null}}]})", K::openAICompatible, Decoded::nothing() },
        { R"({"choices":[{"delta":{"role":"assistant"}}]})", K::openAICompatible, Decoded::nothing() },
        { R"({"choices":[]})", K::openAICompatible, Decoded::nothing() },
        // A finish reason makes the answer whole; it may come with the last text.
        { R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", K::openAICompatible, Decoded::stopped() },
        { R"({"choices":[{"delta":{"content":"end"},"finish_reason":"length"}]})", K::openAICompatible, Decoded::chunk("end", true) },
        { R"({"choices":[{"delta":{"content":"x"},"finish_reason":null}]})", K::openAICompatible, Decoded::chunk("x") },
        { R"({"choices":["x"]})", K::openAICompatible, Decoded::nothing() },
        // The other dialect's events mean nothing here.
        { R"({"type":"message_stop"})", K::openAICompatible, Decoded::nothing() },
        // messages API
        { R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}})", K::anthropic, Decoded::chunk("Hi") },
        { R"({"type":"content_block_delta","delta":{"type":"text_delta","text":""}})", K::anthropic, Decoded::chunk("") },
        { R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})", K::anthropic, Decoded::nothing() },
        { R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})", K::anthropic, Decoded::stopped() },
        { R"({"type":"message_delta","delta":{"stop_reason":null}})", K::anthropic, Decoded::nothing() },
        { R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})", K::anthropic, Decoded::refused() },
        { R"({"type":"message_stop"})", K::anthropic, Decoded::done() },
        { R"({"type":"ping"})", K::anthropic, Decoded::nothing() },
        { R"({"delta":{"type":"text_delta","text":"no type"}})", K::anthropic, Decoded::nothing() },
        { R"({"choices":[{"delta":{"content":"Hel"}}]})", K::anthropic, Decoded::nothing() },
    };
    for (const auto& test : cases) {
        const auto decoded = decode(test.data, test.kind);
        // Every row expects a value, even the cut-off JSON, so an error here ends the test before
        // the dereference below.
        ASSERT_TRUE(decoded) << test.data;
        EXPECT_EQ(*decoded, test.expected) << test.data;
    }
}

TEST(AIClientDecodeTest, ErrorObjectsFailInBothDialects)
{
    for (K kind : { K::anthropic, K::openAICompatible }) {
        const auto withMessage = decode(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", kind);
        ASSERT_FALSE(withMessage);
        // The status is 0 because the error arrives inside a stream event, where there is no HTTP
        // status to report.
        EXPECT_EQ(withMessage.error(), AIError::http(0, "Overloaded"));
        const auto withoutMessage = decode(R"({"error":{"code":500}})", kind);
        ASSERT_FALSE(withoutMessage);
        // The code 500 inside the object is not taken over as the status, so the fallback text
        // shows 0.
        EXPECT_EQ(withoutMessage.error().description(), "Provider error (0)");
        // An "error" that is not an object is no error event.
        EXPECT_TRUE(decode(R"({"error":"text"})", kind));
    }
}

TEST(AIClientDecodeTest, ErrorMessageOfAFailedResponse)
{
    // The markup before the filler takes 55 characters, so the expected first 200 hold it and 145
    // of the 300 x's.
    const QByteArray page = "<html><head><title>502 Bad Gateway</title></head><body>" + QByteArray(300, 'x') + "</body></html>";
    // A message counts only if it is a string: the numeric 7 is passed over in favour of "outer".
    // When no message is found, the start of the body itself is used. The limit of 200 counts
    // characters, not bytes: 250 é take 500 bytes, and the result keeps 200 é, or 400 bytes.
    const struct {
        QByteArray body;
        QString message;
    } cases[] = {
        { R"({"error":{"type":"authentication_error","message":"invalid x-api-key"}})", "invalid x-api-key" },
        { R"({"message":"Model not found"})", "Model not found" },
        { R"({"error":{"message":7},"message":"outer"})", "outer" },
        { R"({"error":"plain"})", R"({"error":"plain"})" },
        { page, QString::fromUtf8(page.left(200)) },
        { "short", "short" },
        { "", "" },
        { QString("é").repeated(250).toUtf8(), QString("é").repeated(200) },
    };
    for (const auto& test : cases)
        EXPECT_EQ(AIClient::errorMessage(test.body), test.message) << test.body.left(60).toStdString();
}

TEST(AIClientDecodeTest, ModelListDropsPrefixesAndSorts)
{
    const auto ids = AIClient::parseModelList(
        R"({"object":"list","data":[{"id":"models/gemini-2.5-pro"},{"id":"b","extra":1},{"id":"Zeta"},{"id":"a"}]})");
    ASSERT_TRUE(ids);
    // Order follows character codes, so the capital in "Zeta" puts it before "a".
    EXPECT_EQ(*ids, (QStringList { "Zeta", "a", "b", "gemini-2.5-pro" }));
    for (const char* bad : { "", "[]", R"({"models":[]})", R"({"data":{}})", R"({"data":[{"name":"x"}]})",
                             R"({"data":[{"id":1}]})", R"({"data":["x"]})" }) {
        const auto result = AIClient::parseModelList(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().kind(), AIClientError::Kind::decoding);
    }
    // An empty data array is a valid answer with no models, unlike the missing or mistyped data
    // refused above.
    EXPECT_EQ(AIClient::parseModelList(R"({"data":[]})"), QStringList());
}

} // namespace
