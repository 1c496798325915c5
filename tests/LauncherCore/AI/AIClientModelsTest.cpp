/*
 * Runs AIClient::listModels against a local fake HTTP server and checks both what is sent and what
 * comes back. Each test registers an answer for GET /v1/models and builds a client from a provider
 * pointing at that server. Most then call the fixture's list helper, which turns the asynchronous
 * callback into a return value. The rest of the behaviour covered is about limits: an endless
 * body, a caller that goes away, and a server that echoes the key.
 */
#include "AITestSupport.h"

#include "LauncherCore/AI/AIClient.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using K = AIProvider::Kind;

class AIClientModelsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // listening server.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Waits for the callback and returns its result. The client may be a temporary in the caller's
    // expression, since it lives until this call has returned.
    AIClient::ModelsResult list(const AIClient& client)
    {
        std::optional<AIClient::ModelsResult> result;
        int calls = 0;
        // Declared after result and calls, so it is destroyed before them; the callback writes to
        // both by reference and is tied to this object's lifetime.
        QObject context;
        client.listModels(&context, [&](const AIClient::ModelsResult& models) {
            result = models;
            ++calls;
        });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }, 10s));
        // The extra wait gives a wrong second callback time to arrive before the count is checked.
        settle(50ms);
        EXPECT_EQ(calls, 1);
        // After a timeout there is no result to unwrap, so a transport error stands in and the
        // caller's own checks fail too.
        return result.value_or(std::unexpected(AIClientError::transport("no answer")));
    }

    FakeAIServer server;
};

TEST_F(AIClientModelsTest, ListsSortedIdsWithEachDialectsAuthorization)
{
    server.on("GET", "/v1/models",
              FakeResponse::modelList({ "models/gemini-2.5-pro", "gpt-4o", "GPT-5", "models/embedding-001" }));
    const struct {
        K kind;
        const char* header;
        const char* value;
    } cases[] = {
        { K::anthropic, "x-api-key", "key-1" },
        { K::openAICompatible, "Authorization", "Bearer key-1" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.header);
        // The spaces around the key are deliberate: the header values expected above hold it
        // trimmed.
        const auto models = list(AIClient(fakeProvider(server, test.kind), QString(" key-1 ")));
        ASSERT_TRUE(models) << models.error().description().toStdString();
        // The "models/" prefix has to go before sorting; otherwise "models/gemini-2.5-pro" would
        // land after "gpt-4o". Capitals sort first, hence "GPT-5" at the front.
        EXPECT_EQ(*models, (QStringList { "GPT-5", "embedding-001", "gemini-2.5-pro", "gpt-4o" }));
        const FakeRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/v1/models");
        EXPECT_EQ(request.header(test.header), test.value);
        EXPECT_FALSE(request.hasHeader("Content-Type"));
        EXPECT_NE(request.header("Accept"), "text/event-stream");
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST_F(AIClientModelsTest, FailuresCarryStatusAndMessage)
{
    const QByteArray page = "<html><body>" + QByteArray(500, '#') + "</body></html>";
    // Status 200 is not enough for success: a body of another shape or one that isn't JSON gives a
    // decoding error. For the 404 page the message is its first 200 characters, that is 12 of
    // markup and 188 of filler.
    const struct {
        const char* what;
        FakeResponse response;
        AIClientError expected;
    } cases[] = {
        { "401", FakeResponse::json(401, { { "error", QJsonObject { { "message", "Incorrect API key provided" } } } }),
          AIError::http(401, "Incorrect API key provided") },
        { "404 html", FakeResponse::html(404, page), AIError::http(404, QString::fromUtf8(page.left(200))) },
        { "other shape", FakeResponse::json(200, { { "models", QJsonArray { "a" } } }), AIClientError::decoding() },
        { "not json", FakeResponse::html(200, "<html>ok</html>"), AIClientError::decoding() },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Registering the same route again replaces the previous row's answer, so the server can
        // serve the whole table.
        server.on("GET", "/v1/models", test.response);
        const auto models = list(AIClient(fakeProvider(server, K::openAICompatible), QString("k")));
        ASSERT_FALSE(models);
        EXPECT_EQ(models.error(), test.expected);
    }
}

TEST_F(AIClientModelsTest, HugeListIsCutNotHeldWhole)
{
    // 3 MiB of model ids and the body never ends: only cutting it can give an answer.
    FakeResponse response;
    response.header("Content-Type", "application/json").then(R"({"object":"list","data":[)");
    const QByteArray model = R"({"id":"model-with-a-rather-long-name-for-padding-0000000000000000000000"},)";
    // The integer division keeps entries whole, so a piece is at most 64 KiB and 48 of them come
    // to about 3 MiB.
    const QByteArray piece = model.repeated(64 * 1024 / model.size());
    for (int i = 0; i < 48; ++i)
        response.then(piece);
    response.endWith(FakeResponse::Ending::stall);
    server.on("GET", "/v1/models", response);
    const auto models = list(AIClient(fakeProvider(server, K::openAICompatible), QString("k")));
    ASSERT_FALSE(models);
    // The cut leaves incomplete JSON, which is why the result is a decoding error. The helper's
    // timeout would show up as a transport error instead.
    EXPECT_EQ(models.error(), AIClientError::decoding());
    // Reporting the error is not sufficient; the client must also drop the connection, which the
    // server would otherwise keep open.
    EXPECT_TRUE(server.waitForClientDisconnects(1));
}

TEST_F(AIClientModelsTest, DestroyingTheContextAbortsWithoutCallingBack)
{
    // A list that never ends; the caller goes away meanwhile.
    server.on("GET", "/v1/models", [](const FakeRequest&) {
        FakeResponse response;
        response.header("Content-Type", "application/json").then(R"({"data":[)");
        return response.endWith(FakeResponse::Ending::stall);
    });
    bool called = false;
    auto context = std::make_unique<QObject>();
    // This client is a temporary that is gone at the end of the statement, so the running request
    // must not depend on it.
    AIClient(fakeProvider(server, K::openAICompatible), QString("k")).listModels(context.get(), [&](const auto&) {
        called = true;
    });
    // The request has to be in flight before the context is destroyed, or there would be nothing
    // to abort.
    ASSERT_TRUE(server.waitForRequests(1));
    context.reset();
    EXPECT_TRUE(server.waitForClientDisconnects(1));
    // Leaves time for a late callback, so that the check below means something.
    settle();
    EXPECT_FALSE(called);
}

TEST_F(AIClientModelsTest, TheKeyNeverReachesTheErrorText)
{
    server.on("GET", "/v1/models", [](const FakeRequest& request) {
        return FakeResponse::html(403, "denied for " + request.header("Authorization"));
    });
    const auto models = list(AIClient(fakeProvider(server, K::openAICompatible), QString("gsk_0123456789abcdef")));
    ASSERT_FALSE(models);
    EXPECT_FALSE(models.error().description().contains("gsk_0123456789abcdef"));
    // Only the key is taken out; the text around it stays readable.
    EXPECT_TRUE(models.error().description().startsWith("denied for Bearer "));
}

} // namespace
