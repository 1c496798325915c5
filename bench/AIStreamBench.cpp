// Time to first chunk and total time of one streamed answer of 2,000 events, read through the
// AI client from the loopback server; and the time to the first chunk of a short answer over
// HTTPS, on a new connection and on one kept from the answer before. bench/ai-stream-vs-curl
// compares them with curl.
//
// The stream comes in two framings: one HTTP chunk per event (how a server that flushes every
// event answers over HTTP/1.1), and the same events packed into chunks of about 16 KiB (how the
// bytes arrive when a server flushes in batches; HTTP/2 has no chunk framing at all).
//
//   bench_AIStreamBench              runs the benchmarks against servers in a thread of their own
//   bench_AIStreamBench --serve      only serves the streams; prints the plain server's root URL,
//                                    the HTTPS server's and the path of its certificate, one a
//                                    line, and runs until killed
//   AI_BENCH_URL=<root> AI_BENCH_HTTPS_URL=<root> AI_BENCH_CERTIFICATE=<path> bench_AIStreamBench
//                                    runs the benchmarks against those servers instead, trusting
//                                    that certificate
#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/AIStream.h"
#include "LauncherCore/AI/SSEParser.h"
#include "support/FakeAIServer.h"
#include "support/TestTls.h"

#include "BenchAIServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int eventCount = 2000;
constexpr qsizetype packedChunkBytes = 16 * 1024;
constexpr auto perEventPrefix = "/event-chunks";
constexpr auto packedPrefix = "/packed-chunks";
constexpr auto shortPrefix = "/short";
constexpr int shortEventCount = 20;
constexpr auto streamPath = "/v1/chat/completions";

QString serverURL;
QString httpsServerURL;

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
    QStringList texts;
    for (int i = 0; i < shortEventCount; ++i)
        texts << QStringLiteral("token %1 ").arg(i);
    server.on("POST", QByteArray(shortPrefix) + streamPath, FakeResponse::sse(FakeResponse::openAIEvents(texts)));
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

// Streams answers for as long as the benchmark asks, timing each by `timed` (the whole answer or its
// first event); `answer` streams one answer its own way.
template <typename Answer>
void timeAnswers(benchmark::State& state, int expectedChunks, qint64 Timing::*timed, Answer answer)
{
    double firstChunkNs = 0;
    int runs = 0;
    for (auto _ : state) {
        const Timing timing = answer();
        if (timing.failed || timing.chunks != expectedChunks) {
            state.SkipWithError("the stream did not deliver every event");
            return;
        }
        state.SetIterationTime(double(timing.*timed) / 1e9);
        firstChunkNs += double(timing.firstChunkNs);
        ++runs;
    }
    state.counters["first_chunk_ms"] = runs ? firstChunkNs / runs / 1e6 : 0;
}

void streamTwoThousandEvents(benchmark::State& state, const char* prefix)
{
    const AIProvider provider { "bench", "Bench", AIProvider::Kind::openAICompatible,
                                serverURL + QString::fromLatin1(prefix) + "/v1", false, "bench" };
    const AIClient client(provider, std::nullopt);
    streamOnce(client); // the first request also sets up the network layer
    timeAnswers(state, eventCount, &Timing::totalNs, [&] { return streamOnce(client); });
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
AIClient shortAnswerClient(QNetworkAccessManager* session)
{
    const AIProvider provider { "bench", "Bench", AIProvider::Kind::openAICompatible,
                                httpsServerURL + QString::fromLatin1(shortPrefix) + "/v1", false, "bench" };
    return AIClient(provider, std::nullopt, session);
}

// Each answer on a session of its own: a new connection and a full TLS handshake.
void BM_HttpsFirstAnswerNewConnection(benchmark::State& state)
{
    streamOnce(shortAnswerClient(std::make_unique<QNetworkAccessManager>().get()));
    timeAnswers(state, shortEventCount, &Timing::firstChunkNs, [] {
        QNetworkAccessManager session;
        return streamOnce(shortAnswerClient(&session));
    });
}

// Every answer after the first on one session: the connection of the answer before.
void BM_HttpsNextAnswerKeptConnection(benchmark::State& state)
{
    QNetworkAccessManager session;
    const AIClient client = shortAnswerClient(&session);
    streamOnce(client);
    timeAnswers(state, shortEventCount, &Timing::firstChunkNs, [&] { return streamOnce(client); });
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
BENCHMARK(BM_HttpsFirstAnswerNewConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_HttpsNextAnswerKeptConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool serveOnly = app.arguments().contains(QStringLiteral("--serve"));

    if (serveOnly) {
        if (testTlsIdentity().certificate.isNull()) {
            std::fprintf(stderr, "openssl could not make the loopback server's certificate\n");
            return 1;
        }
        FakeAIServer server;
        addRoutes(server);
        FakeAIServer secure;
        secure.useTls(testTlsIdentity().certificate, testTlsIdentity().key);
        secure.setKeepAlive(true);
        addRoutes(secure);
        if (!server.start() || !secure.start())
            return 1;
        std::printf("%s\n%s\n%s\n", qPrintable(server.url()), qPrintable(secure.url()),
                    qPrintable(testTlsIdentity().certificatePath));
        std::fflush(stdout);
        return app.exec();
    }

    // AI_BENCH_URL and AI_BENCH_HTTPS_URL name servers of another process (this program with --serve).
    std::optional<BenchAIServer> server;
    std::optional<BenchAIServer> secure;
    serverURL = qEnvironmentVariable("AI_BENCH_URL");
    httpsServerURL = qEnvironmentVariable("AI_BENCH_HTTPS_URL");
    const QList<QSslCertificate> certificate = httpsServerURL.isEmpty()
        ? QList<QSslCertificate> { testTlsIdentity().certificate }
        : QSslCertificate::fromPath(qEnvironmentVariable("AI_BENCH_CERTIFICATE"));
    if (certificate.isEmpty() || certificate.first().isNull()) {
        std::fprintf(stderr, "no certificate of the loopback HTTPS server to trust\n");
        return 1;
    }
    if (serverURL.isEmpty()) {
        server.emplace(addRoutes);
        if (!server->started())
            return 1;
        serverURL = server->url();
    }
    if (httpsServerURL.isEmpty()) {
        secure.emplace(addRoutes, true);
        if (!secure->started())
            return 1;
        httpsServerURL = secure->url();
    }
    const TrustTestTlsIdentity trust(certificate.first());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
