// Time to first chunk and total time of one streamed answer of 2,000 events, read through the
// AI client from the loopback server. bench/ai-stream-vs-curl compares it with curl.
//
//   bench_AIStreamBench              runs the benchmark against a server in a thread of its own
//   bench_AIStreamBench --serve      only serves the stream; prints its URL, runs until killed
//   AI_BENCH_URL=<url> bench_AIStreamBench   runs the benchmark against that server instead
#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/AIStream.h"
#include "support/FakeAIServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int eventCount = 2000;
constexpr auto streamPath = "/v1/chat/completions";

QString serverURL;

FakeResponse twoThousandEvents()
{
    QStringList texts;
    texts.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i)
        texts << QStringLiteral("token %1 ").arg(i);
    return FakeResponse::sse(FakeResponse::openAIEvents(texts));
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

void BM_StreamTwoThousandEvents(benchmark::State& state)
{
    const AIClient client(AIProvider { "bench", "Bench", AIProvider::Kind::openAICompatible, serverURL + "/v1", false, "bench" },
                          std::nullopt);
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
BENCHMARK(BM_StreamTwoThousandEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool serveOnly = app.arguments().contains(QStringLiteral("--serve"));

    if (serveOnly) {
        FakeAIServer server;
        server.on("POST", streamPath, twoThousandEvents());
        if (!server.start())
            return 1;
        std::printf("%s\n", qPrintable(server.url(QString::fromLatin1(streamPath))));
        std::fflush(stdout);
        return app.exec();
    }

    // The server answers from its own thread so that it does not share our event loop.
    QThread serverThread;
    FakeAIServer* server = nullptr;
    serverURL = qEnvironmentVariable("AI_BENCH_URL").remove(QString::fromLatin1(streamPath));
    if (serverURL.isEmpty()) {
        serverThread.start();
        server = new FakeAIServer;
        server->on("POST", streamPath, twoThousandEvents());
        server->moveToThread(&serverThread);
        bool started = false;
        QMetaObject::invokeMethod(server, [&] { started = server->start(); }, Qt::BlockingQueuedConnection);
        if (!started)
            return 1;
        serverURL = server->url();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (server) {
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    }
    return 0;
}
