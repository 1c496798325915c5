#include "AITestSupport.h"

#include "LauncherCore/AI/AIClient.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using K = AIProvider::Kind;

class AIStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    QByteArray chatPath(K kind) const { return kind == K::anthropic ? "/v1/messages" : "/v1/chat/completions"; }

    StreamOutcome run(K kind, const FakeResponse& response, const QString& key = "test-key")
    {
        server.on("POST", chatPath(kind), response);
        StreamOutcome outcome;
        std::unique_ptr<AIStream> stream(AIClient(fakeProvider(server, kind), key).stream("m", std::nullopt, question));
        watch(stream.get(), outcome);
        EXPECT_TRUE(spinUntil([&] { return outcome.over(); }, 10s));
        settle(50ms);
        EXPECT_EQ(outcome.ends, 1);
        return outcome;
    }

    FakeAIServer server;
    const QList<AIMessage> question { { AIMessage::Role::user, "Hi", {} } };
};

TEST_F(AIStreamTest, AnswersStreamChunkByChunkInBothDialects)
{
    for (K kind : { K::anthropic, K::openAICompatible }) {
        SCOPED_TRACE(AIProvider::rawValue(kind).toStdString());
        const QList<QByteArray> events = kind == K::anthropic ? FakeResponse::anthropicEvents({ "Hel", "lo", " wörld" })
                                                              : FakeResponse::openAIEvents({ "Hel", "lo", " wörld" });
        const StreamOutcome outcome = run(kind, FakeResponse::sse(events, 5ms));
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.chunks, (QStringList { "Hel", "lo", " wörld" }));
    }
}

TEST_F(AIStreamTest, ChunksArriveWhileTheBodyIsStillOpen)
{
    // The server sends the first delta and then nothing: the chunk must still arrive.
    server.on("POST", "/v1/messages",
              FakeResponse::sse(FakeResponse::anthropicEvents({ "first" }).mid(0, 4)).endWith(FakeResponse::Ending::stall));
    StreamOutcome outcome;
    std::unique_ptr<AIStream> stream(AIClient(fakeProvider(server, K::anthropic), QString("k")).stream("m", {}, question));
    watch(stream.get(), outcome);
    ASSERT_TRUE(spinUntil([&] { return !outcome.chunks.isEmpty(); }));
    EXPECT_EQ(outcome.chunks, QStringList { "first" });
    EXPECT_FALSE(outcome.over());

    stream->cancel();
    EXPECT_TRUE(server.waitForClientDisconnects(1)) << "cancelling closes the connection";
    settle();
    EXPECT_FALSE(outcome.over()) << "a cancelled stream reports nothing more";
    EXPECT_TRUE(stream->isOver());
}

TEST_F(AIStreamTest, DeletingTheStreamAbortsTheTransfer)
{
    server.on("POST", "/v1/chat/completions",
              FakeResponse::sse(FakeResponse::openAIEvents({ "a" }).mid(0, 2)).endWith(FakeResponse::Ending::stall));
    StreamOutcome outcome;
    auto* stream = AIClient(fakeProvider(server, K::openAICompatible), QString("k")).stream("m", {}, question);
    watch(stream, outcome);
    ASSERT_TRUE(spinUntil([&] { return !outcome.chunks.isEmpty(); }));
    delete stream;
    EXPECT_TRUE(server.waitForClientDisconnects(1));
}

TEST_F(AIStreamTest, CancellingFromTheChunkSlotStopsAtOnce)
{
    server.on("POST", "/v1/chat/completions", FakeResponse::sse(FakeResponse::openAIEvents({ "a", "b", "c" })));
    QStringList chunks;
    int ends = 0;
    AIStream* stream = AIClient(fakeProvider(server, K::openAICompatible), QString("k")).stream("m", {}, question);
    QObject::connect(stream, &AIStream::chunk, [&](const QString& text) {
        chunks << text;
        stream->deleteLater();
        stream->cancel();
    });
    QObject::connect(stream, &AIStream::finished, [&] { ++ends; });
    QObject::connect(stream, &AIStream::failed, [&] { ++ends; });
    ASSERT_TRUE(spinUntil([&] { return !chunks.isEmpty(); }));
    settle();
    EXPECT_EQ(chunks, QStringList { "a" });
    EXPECT_EQ(ends, 0);
}

TEST_F(AIStreamTest, AConsumerSpinningAnEventLoopInItsSlotStillGetsEveryChunkInOrder)
{
    QStringList texts;
    for (int i = 0; i < 40; ++i)
        texts << QString::number(i);
    FakeResponse response = FakeResponse::sse(FakeResponse::openAIEvents(texts), 2ms);
    server.on("POST", "/v1/chat/completions", response);
    StreamOutcome outcome;
    std::unique_ptr<AIStream> stream(AIClient(fakeProvider(server, K::openAICompatible), QString("k")).stream("m", {}, question));
    watch(stream.get(), outcome);
    // Like a slot that waits on the keyring: more bytes and even the end arrive meanwhile.
    QObject::connect(stream.get(), &AIStream::chunk, [](const QString&) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    });
    ASSERT_TRUE(spinUntil([&] { return outcome.over(); }));
    settle();
    EXPECT_EQ(outcome.ends, 1);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.chunks, texts);
}

TEST_F(AIStreamTest, DoneEndsTheStreamWithoutReadingFurther)
{
    for (K kind : { K::anthropic, K::openAICompatible }) {
        // After the end marker the server stalls: the stream must end anyway, and ignore what follows.
        const QByteArray marker = kind == K::anthropic ? FakeResponse::event("message_stop", { { "type", "message_stop" } })
                                                       : QByteArray("data:   [DONE]  \n\n");
        const QByteArray after = FakeResponse::data(R"({"choices":[{"delta":{"content":"late"}}]})");
        FakeResponse response = FakeResponse::sse({ FakeResponse::data(R"({"choices":[{"delta":{"content":"x"}}]})"),
                                                    FakeResponse::data(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}})"),
                                                    marker + after });
        const StreamOutcome outcome = run(kind, response.endWith(FakeResponse::Ending::stall));
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.chunks, QStringList { "x" });
    }
    EXPECT_TRUE(server.waitForClientDisconnects(2));
}

TEST_F(AIStreamTest, LinesSplitAcrossPiecesAndAnyLineEnding)
{
    FakeResponse response;
    response.then("data: {\"choices\":[{\"delta\":{\"con")
        .then("tent\":\"one\"}}]}\r", 20ms)
        .then("\ndata: {\"choices\":[{\"delta\":{\"content\":\"two\"}}]}\r", 20ms)
        .then("data: {\"choices\":[{\"delta\":{\"content\":\"thr\xC3", 20ms)
        .then("\xA9\"}}]}\n\n: comment\n\n", 20ms)
        // The last line has no line break at all.
        .then("data: {\"choices\":[{\"delta\":{\"content\":\"four\"}}]}\ndata: [DONE]", 20ms);
    const StreamOutcome outcome = run(K::openAICompatible, response);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.chunks, (QStringList { "one", "two", "thré", "four" }));
}

TEST_F(AIStreamTest, AnAnswerIsWholeOnlyWhenItsDialectSaysSo)
{
    using Framing = FakeResponse::Framing;
    using Ending = FakeResponse::Ending;
    // Every event up to, but not including, the dialect's own end; then the body ends in one of
    // the ways a connection can end.
    const auto cut = [](K kind) {
        return kind == K::anthropic ? FakeResponse::anthropicEvents({ "Hel", "lo" }).mid(0, 5)
                                    : FakeResponse::openAIEvents({ "Hel", "lo" }).mid(0, 3);
    };
    const auto ended = [](FakeResponse response, Framing framing, Ending ending) {
        response.framing = framing;
        return response.endWith(ending);
    };
    // A chunked body whose connection closes in the middle of a chunk.
    const auto midChunk = [](const QList<QByteArray>& events) {
        FakeResponse response;
        response.framing = Framing::closeDelimited;
        response.header("Content-Type", "text/event-stream").header("Transfer-Encoding", "chunked");
        for (const QByteArray& event : events)
            response.then(QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n");
        return response.then("400\r\ndata: {\"choi", 20ms);
    };
    const struct {
        const char* what;
        std::function<FakeResponse(K)> response;
        bool whole;
    } cases[] = {
        { "chunked body ends cleanly", [&](K k) { return ended(FakeResponse::sse(cut(k)), Framing::chunked, Ending::complete); }, false },
        { "body with a length ends", [&](K k) { return ended(FakeResponse::sse(cut(k)), Framing::contentLength, Ending::complete); }, false },
        { "body without length ended by the connection", [&](K k) { return ended(FakeResponse::sse(cut(k)), Framing::closeDelimited, Ending::complete); }, false },
        { "chunked body dropped between chunks", [&](K k) { return ended(FakeResponse::sse(cut(k)), Framing::chunked, Ending::drop); }, false },
        { "hang-up in the middle of a chunk", [&](K k) { return midChunk(cut(k)); }, false },
        // The dialect's stop reason makes an answer whole even when its last marker never comes.
        { "stop reason, then the body ends", [&](K k) {
              const QList<QByteArray> events = k == K::anthropic ? FakeResponse::anthropicEvents({ "Hel", "lo" }).mid(0, 7)
                                                                 : FakeResponse::openAIEvents({ "Hel", "lo" }).mid(0, 4);
              return ended(FakeResponse::sse(events), Framing::closeDelimited, Ending::complete); }, true },
        { "the end marker", [&](K k) {
              return FakeResponse::sse(k == K::anthropic ? FakeResponse::anthropicEvents({ "Hel", "lo" })
                                                         : FakeResponse::openAIEvents({ "Hel", "lo" })); }, true },
    };
    for (K kind : { K::anthropic, K::openAICompatible }) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.what) + " / " + AIProvider::rawValue(kind).toStdString());
            // A hang-up was taken for a clean end only now and then, so each case runs a few times.
            for (int run = 0; run < (test.whole ? 1 : 4); ++run) {
                const StreamOutcome outcome = this->run(kind, test.response(kind));
                EXPECT_EQ(outcome.chunks, (QStringList { "Hel", "lo" })) << "what arrived stays delivered";
                EXPECT_EQ(outcome.finished, test.whole);
                if (!test.whole) {
                    ASSERT_TRUE(outcome.error);
                    EXPECT_FALSE(outcome.error->description().isEmpty());
                }
            }
        }
    }
    EXPECT_EQ(AIClientError(AIError::cutOff()).description(),
              "The answer was cut off before the provider finished it.");
}

TEST_F(AIStreamTest, ASuccessThatIsNotAnEventStreamIsAnErrorNamingWhatCameBack)
{
    const QByteArray page = "<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>" + QByteArray(300, '.')
                            + "</body></html>\n";
    const struct {
        const char* what;
        FakeResponse response;
        QString description;
    } cases[] = {
        // A server that ignored the stream request and sent one JSON answer.
        { "json answer", FakeResponse::json(200, { { "choices", QJsonArray { QJsonObject { { "message", QJsonObject { { "content", "Hi" } } } } } } }),
          R"(The provider sent application/json instead of a streamed answer: {"choices":[{"message":{"content":"Hi"}}]})" },
        { "json error", FakeResponse::json(200, { { "error", QJsonObject { { "message", "Unknown model" } } } }),
          "The provider sent application/json instead of a streamed answer: Unknown model" },
        // A wrong base address answered by a web page.
        { "html page", FakeResponse::html(200, page),
          "The provider sent text/html instead of a streamed answer: " + QString(page).remove('\n').left(200) },
        { "empty body", FakeResponse::html(200, ""), "The provider sent text/html instead of a streamed answer." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const StreamOutcome outcome = run(K::openAICompatible, test.response);
        EXPECT_TRUE(outcome.chunks.isEmpty());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->description(), test.description);
    }
}

TEST_F(AIStreamTest, RefusalsAndErrorEventsEndTheStreamAfterEarlierChunks)
{
    const struct {
        const char* what;
        K kind;
        QList<QByteArray> events;
        AIClientError expected;
    } cases[] = {
        { "refusal", K::anthropic, FakeResponse::anthropicEvents({ "I", " can't" }, "refusal"), AIError::refused() },
        { "anthropic error event", K::anthropic,
          FakeResponse::anthropicEvents({ "I", " can't" }).mid(0, 5) << FakeResponse::anthropicError("overloaded_error", "Overloaded"),
          AIError::http(0, "Overloaded") },
        { "openai error event", K::openAICompatible,
          FakeResponse::openAIEvents({ "I", " can't" }).mid(0, 3) << FakeResponse::openAIError("Upstream timed out"),
          AIError::http(0, "Upstream timed out") },
        { "error event without message", K::openAICompatible,
          FakeResponse::openAIEvents({ "I", " can't" }).mid(0, 3) << FakeResponse::data(R"({"error":{"code":1}})"),
          AIError::http(0, "Provider error") },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const StreamOutcome outcome = run(test.kind, FakeResponse::sse(test.events));
        EXPECT_EQ(outcome.chunks, (QStringList { "I", " can't" }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, test.expected);
    }
}

TEST_F(AIStreamTest, ErrorStatusesCarryTheMessageOfTheirBody)
{
    const QByteArray page = "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n<body>"
                            + QByteArray(400, '.') + "</body></html>\n";
    const struct {
        const char* what;
        FakeResponse response;
        AIClientError expected;
    } cases[] = {
        { "401 json", FakeResponse::json(401, { { "type", "error" }, { "error", QJsonObject { { "type", "authentication_error" }, { "message", "invalid x-api-key" } } } }),
          AIError::http(401, "invalid x-api-key") },
        { "429 top-level message", FakeResponse::json(429, { { "message", "Slow down" } }), AIError::http(429, "Slow down") },
        // Lines are joined without their breaks before the first 200 characters are taken.
        { "500 html", FakeResponse::html(500, page), AIError::http(500, QString(page).remove('\n').left(200)) },
        { "503 empty", FakeResponse::html(503, ""), AIError::http(503, "") },
        { "201 is not 200", FakeResponse::json(201, { { "message", "Created" } }), AIError::http(201, "Created") },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const StreamOutcome outcome = run(K::openAICompatible, test.response);
        EXPECT_TRUE(outcome.chunks.isEmpty());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, test.expected);
    }
    EXPECT_EQ(AIError::http(503, "").description(), "The provider returned an error (503).");
}

TEST_F(AIStreamTest, ErrorBodyStopsAfterTheLineThatCrossesTheLimit)
{
    // Two lines make a JSON object of 5,000 characters; a third line would spoil it, and the
    // server never ends the body, so only reading exactly two lines can give this message.
    const QByteArray first = "{\"message\":\"" + QByteArray(2988, 'a');
    const QByteArray second = QByteArray(1998, 'b') + "\"}";
    FakeResponse response;
    response.status = 400;
    response.then(first + "\n").then(second + "\n", 10ms).then("trailing garbage\n", 10ms).endWith(FakeResponse::Ending::stall);
    const StreamOutcome outcome = run(K::anthropic, response);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, AIError::http(400, QString(2988, 'a') + QString(1998, 'b')));
    EXPECT_TRUE(server.waitForClientDisconnects(1));
}

TEST_F(AIStreamTest, HugeErrorBodyWithoutLineBreaksIsCut)
{
    FakeResponse response;
    response.status = 502;
    for (int i = 0; i < 48; ++i)
        response.then(QByteArray(64 * 1024, 'z'));
    response.endWith(FakeResponse::Ending::stall); // 3 MiB and never finished
    const StreamOutcome outcome = run(K::openAICompatible, response);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, AIError::http(502, QString(200, 'z')));
    EXPECT_TRUE(server.waitForClientDisconnects(1));
}

TEST_F(AIStreamTest, TransportFailuresArriveAsErrors)
{
    // A port nobody listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    AIProvider nowhere = fakeProvider(server, K::openAICompatible);
    nowhere.baseURL = QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort());
    closed.close();
    StreamOutcome refused;
    std::unique_ptr<AIStream> stream(AIClient(nowhere, QString("k")).stream("m", {}, question));
    watch(stream.get(), refused);
    ASSERT_TRUE(spinUntil([&] { return refused.over(); }));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind(), AIClientError::Kind::transport);
    EXPECT_FALSE(refused.error->description().isEmpty());

    // The server hangs up in the middle of the body: what came before stays delivered.
    const StreamOutcome dropped = run(K::openAICompatible,
                                      FakeResponse::sse(FakeResponse::openAIEvents({ "partial" }).mid(0, 2))
                                          .endWith(FakeResponse::Ending::drop));
    EXPECT_EQ(dropped.chunks, QStringList { "partial" });
    EXPECT_TRUE(dropped.error);
}

TEST_F(AIStreamTest, ASilentServerTimesOut)
{
    // The head arrives, then nothing: the transfer time-out ends both kinds of request.
    server.on("POST", "/v1/chat/completions", FakeResponse::sse({}).endWith(FakeResponse::Ending::stall));
    server.on("GET", "/v1/models", FakeResponse::sse({}).endWith(FakeResponse::Ending::stall));
    AIClient client(fakeProvider(server, K::openAICompatible), QString("k"));
    client.setTransferTimeouts(300ms, 300ms);

    StreamOutcome outcome;
    std::unique_ptr<AIStream> stream(client.stream("m", {}, question));
    watch(stream.get(), outcome);
    ASSERT_TRUE(spinUntil([&] { return outcome.over(); }));
    EXPECT_EQ(outcome.error, AIClientError::timedOut());
    EXPECT_EQ(outcome.error->description(), "The request timed out.");

    std::optional<AIClient::ModelsResult> models;
    QObject context;
    client.listModels(&context, [&](const AIClient::ModelsResult& result) { models = result; });
    ASSERT_TRUE(spinUntil([&] { return models.has_value(); }));
    ASSERT_FALSE(*models);
    EXPECT_EQ(models->error(), AIClientError::timedOut());
    EXPECT_TRUE(server.waitForClientDisconnects(2));

    EXPECT_EQ(AIClient(fakeProvider(server, K::anthropic), QString("k")).makeChatRequest("m", {}, {})->request.transferTimeout(),
              600'000);
}

TEST_F(AIStreamTest, TheKeyNeverReachesAnErrorText)
{
    const QString key = "sk-ant-api03-SECRETSECRET";
    // A server that quotes the request's headers back in its error.
    server.on("POST", "/v1/messages", [](const FakeRequest& request) {
        return FakeResponse::json(401, { { "error", QJsonObject { { "message", "bad key " + QString(request.header("x-api-key")) } } } });
    });
    StreamOutcome outcome;
    std::unique_ptr<AIStream> stream(AIClient(fakeProvider(server, K::anthropic), " " + key + "\n").stream("m", {}, question));
    watch(stream.get(), outcome);
    ASSERT_TRUE(spinUntil([&] { return outcome.over(); }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(server.lastRequest().header("x-api-key"), key.toUtf8());
    EXPECT_FALSE(outcome.error->description().contains(key)) << outcome.error->description().toStdString();
    EXPECT_TRUE(outcome.error->description().startsWith("bad key "));

    const StreamOutcome inStream = run(K::openAICompatible, FakeResponse::sse({ FakeResponse::openAIError("echo " + key) }), key);
    ASSERT_TRUE(inStream.error);
    EXPECT_FALSE(inStream.error->description().contains(key));
}

} // namespace
