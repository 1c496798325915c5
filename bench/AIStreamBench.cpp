// Time to first chunk and total time of one streamed answer of 2,000 events, read through the
// AI client from the loopback server. bench/ai-stream-vs-curl compares it with curl.
//
// The stream comes in two framings: one HTTP chunk per event (how a server that flushes every
// event answers over HTTP/1.1), and the same events packed into chunks of about 16 KiB (how the
// bytes arrive when a server flushes in batches; HTTP/2 has no chunk framing at all).
//
//   bench_AIStreamBench              runs the benchmarks against a server in a thread of its own
//   bench_AIStreamBench --serve      only serves the streams; prints the server's root URL, runs
//                                    until killed
//   AI_BENCH_URL=<root> bench_AIStreamBench   runs the benchmarks against that server instead
#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/AIStream.h"
#include "LauncherCore/AI/SSEParser.h"
#include "support/FakeAIServer.h"

#include "BenchAIServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int eventCount = 2000;
constexpr qsizetype packedChunkBytes = 16 * 1024;
constexpr auto perEventPrefix = "/event-chunks";
constexpr auto packedPrefix = "/packed-chunks";
constexpr auto streamPath = "/v1/chat/completions";

QString serverURL;

FakeResponse twoThousandEvents(bool packed)
{
    QStringList texts;
    texts.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i)
        texts << QStringLiteral("token %1 ").arg(i);
    const QList<QByteArray> events = FakeResponse::openAIEvents(texts);
    if (!packed)
        return FakeResponse::sse(events);
    QList<QByteArray> pieces { QByteArray() };
    for (const QByteArray& event : events) {
        if (pieces.last().size() + event.size() > packedChunkBytes)
            pieces.append(QByteArray());
        pieces.last() += event;
    }
    return FakeResponse::sse(pieces);
}

void addRoutes(FakeAIServer& server)
{
    server.on("POST", QByteArray(perEventPrefix) + streamPath, twoThousandEvents(false));
    server.on("POST", QByteArray(packedPrefix) + streamPath, twoThousandEvents(true));
}

struct Timing {
    qint64 firstChunkNs = -1;
    qint64 totalNs = 0;
    int chunks = 0;
    bool failed = false;
};

Timing streamOnce(const AIClient& client)
{
    Timing timing;
    QElapsedTimer timer;
    QEventLoop loop;
    timer.start();
    AIStream* stream = client.stream(QStringLiteral("bench"), std::nullopt, { { AIMessage::Role::user, "Go", {} } });
    QObject::connect(stream, &AIStream::chunk, &loop, [&](const QString&) {
        if (timing.firstChunkNs < 0)
            timing.firstChunkNs = timer.nsecsElapsed();
        ++timing.chunks;
    });
    QObject::connect(stream, &AIStream::finished, &loop, &QEventLoop::quit);
    QObject::connect(stream, &AIStream::failed, &loop, [&] {
        timing.failed = true;
        loop.quit();
    });
    loop.exec();
    timing.totalNs = timer.nsecsElapsed();
    delete stream;
    return timing;
}

void streamTwoThousandEvents(benchmark::State& state, const char* prefix)
{
    const AIProvider provider { "bench", "Bench", AIProvider::Kind::openAICompatible,
                                serverURL + QString::fromLatin1(prefix) + "/v1", false, "bench" };
    const AIClient client(provider, std::nullopt);
    streamOnce(client); // the first request also sets up the network layer
    double firstChunkNs = 0;
    int runs = 0;
    for (auto _ : state) {
        const Timing timing = streamOnce(client);
        if (timing.failed || timing.chunks != eventCount) {
            state.SkipWithError("the stream did not deliver every event");
            return;
        }
        state.SetIterationTime(double(timing.totalNs) / 1e9);
        firstChunkNs += double(timing.firstChunkNs);
        ++runs;
    }
    state.counters["first_chunk_ms"] = runs ? firstChunkNs / runs / 1e6 : 0;
    state.counters["events"] = eventCount;
}
void BM_StreamEventPerChunk(benchmark::State& state)
{
    streamTwoThousandEvents(state, perEventPrefix);
}
void BM_StreamPackedChunks(benchmark::State& state)
{
    streamTwoThousandEvents(state, packedPrefix);
}
// Our share of the path without the network: splitting and decoding the same 2,000 data lines.
void BM_DecodeTwoThousandLines(benchmark::State& state)
{
    QStringList texts;
    for (int i = 0; i < eventCount; ++i)
        texts << QStringLiteral("token %1 ").arg(i);
    const QByteArray body = FakeResponse::openAIEvents(texts).join();
    for (auto _ : state) {
        SSEParser parser;
        int chunks = 0;
        for (qsizetype start = 0, end = 0; start < body.size(); start = end + 1) {
            end = body.indexOf('\n', start);
            if (end < 0)
                end = body.size();
            const QByteArrayView line(body.constData() + start, end - start);
            if (line.isEmpty())
                continue;
            if (const auto payload = parser.feedBytes(line)) {
                const auto decoded = AIClient::decodePayload(*payload, AIProvider::Kind::openAICompatible);
                chunks += decoded && decoded->kind == AIClient::Decoded::Kind::text;
            }
        }
        benchmark::DoNotOptimize(chunks);
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}
BENCHMARK(BM_DecodeTwoThousandLines)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StreamEventPerChunk)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StreamPackedChunks)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool serveOnly = app.arguments().contains(QStringLiteral("--serve"));

    if (serveOnly) {
        FakeAIServer server;
        addRoutes(server);
        if (!server.start())
            return 1;
        std::printf("%s\n", qPrintable(server.url()));
        std::fflush(stdout);
        return app.exec();
    }

    // AI_BENCH_URL names a server of another process (e.g. this program with --serve).
    std::optional<BenchAIServer> server;
    serverURL = qEnvironmentVariable("AI_BENCH_URL");
    if (serverURL.isEmpty()) {
        server.emplace(addRoutes);
        if (!server->started())
            return 1;
        serverURL = server->url();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
