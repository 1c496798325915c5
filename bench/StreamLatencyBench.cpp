// Per-event delivery latency of a streamed answer: a loopback server sends one event every 10 ms,
// each carrying the moment it was written (the monotonic clock, shared by every process here);
// the AI client and `curl -N` each read the whole stream, and the time from writing an event to
// its text reaching the reader is collected. The two readers take turns for several rounds, so a
// moment of load elsewhere on the machine falls on both alike. Prints p50 and p99 of each reader per
// round and over all rounds, and the difference at p99. Target: the AI client within 1 ms of curl.
//
//   bench_StreamLatencyBench [events] [rounds]   (default 500 events, 5 s per reader, 5 rounds)
#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/AIStream.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr auto eventGap = std::chrono::milliseconds(10);
constexpr auto streamPath = "/v1/chat/completions";

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray chunk(const QByteArray& bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Answers every request with a chunked event stream of `events` text deltas, one each 10 ms,
// flushed at once (no Nagle delay), then "[DONE]".
class TimedEventServer : public QTcpServer {
public:
    explicit TimedEventServer(int events) : m_events(events) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* request = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            const qsizetype headerEnd = request->indexOf("\r\n\r\n");
            if (headerEnd < 0 || request->isEmpty())
                return;
            static const QRegularExpression lengthHeader(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
            const auto length = lengthHeader.match(QString::fromLatin1(request->left(headerEnd)));
            if (length.hasMatch() && request->size() < headerEnd + 4 + length.captured(1).toLongLong())
                return;
            request->clear();
            request->append('\0'); // answered: later bytes are ignored
            stream(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
            delete request;
            socket->deleteLater();
        });
    }

private:
    void stream(QTcpSocket* socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        auto* timer = new QTimer(socket);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(eventGap);
        auto sent = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
            if (*sent == m_events) {
                timer->stop();
                socket->write(chunk("data: [DONE]\n\n") + "0\r\n\r\n");
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
            ++*sent;
            const QByteArray event = "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\""
                + QByteArray::number(monotonicNs()) + " \"},\"finish_reason\":null}]}\n\n";
            socket->write(chunk(event));
            socket->flush();
        });
        timer->start();
    }

    int m_events;
};

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
    qsizetype count = 0;
};

Percentiles percentiles(std::vector<double> latencies)
{
    if (latencies.empty())
        return {};
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        return latencies[std::min(latencies.size() - 1, static_cast<size_t>(fraction * latencies.size()))];
    };
    return { at(0.5), at(0.99), static_cast<qsizetype>(latencies.size()) };
}

// Milliseconds from each event's writing to its arrival, for every number found in `text`.
void collect(const QString& text, std::vector<double>& latencies)
{
    const qint64 now = monotonicNs();
    for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 sent = piece.toLongLong(&ok);
        if (ok)
            latencies.push_back(static_cast<double>(now - sent) / 1e6);
    }
}

std::vector<double> throughClient(const QString& root)
{
    const AIProvider provider { "bench", "Bench", AIProvider::Kind::openAICompatible, root + "/v1", false, "bench" };
    const AIClient client(provider, std::nullopt);
    std::vector<double> latencies;
    QEventLoop loop;
    AIStream* stream = client.stream(QStringLiteral("bench"), std::nullopt, { { AIMessage::Role::user, "Go", {} } });
    QObject::connect(stream, &AIStream::chunk, &loop, [&](const QString& text) { collect(text, latencies); });
    QObject::connect(stream, &AIStream::finished, &loop, &QEventLoop::quit);
    QObject::connect(stream, &AIStream::failed, &loop, [&] {
        std::fprintf(stderr, "the AI client's stream failed\n");
        loop.quit();
    });
    loop.exec();
    delete stream;
    return latencies;
}

std::vector<double> throughCurl(const QString& root)
{
    std::vector<double> latencies;
    QProcess curl;
    QByteArray pending;
    static const QRegularExpression content(QStringLiteral("\"content\":\"([0-9]+) \""));
    QObject::connect(&curl, &QProcess::readyReadStandardOutput, &curl, [&] {
        pending += curl.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (const auto match = content.match(line); match.hasMatch())
                collect(match.captured(1), latencies);
        }
    });
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"),
               { QStringLiteral("-N"), QStringLiteral("-s"), QStringLiteral("-X"), QStringLiteral("POST"),
                 QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                 QStringLiteral("Accept: text/event-stream"), QStringLiteral("--data"),
                 QStringLiteral("{\"model\":\"bench\",\"stream\":true,\"messages\":[{\"role\":\"user\",\"content\":"
                                "\"Go\"}]}"),
                 root + QString::fromLatin1(streamPath) });
    if (!curl.waitForStarted()) {
        std::fprintf(stderr, "curl did not start (scripts/setup installs it)\n");
        return {};
    }
    loop.exec();
    return latencies;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int events = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    // The server writes from its own thread, so the reader's event loop never delays a write.
    QThread serverThread;
    serverThread.start();
    auto* server = new TimedEventServer(events);
    server->moveToThread(&serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(
        server, [&] { listening = server->listen(QHostAddress::LocalHost); }, Qt::BlockingQueuedConnection);
    if (!listening)
        return 1;
    const QString root = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());

    throughClient(root); // the first request also sets up the network layer
    std::printf("per-event delivery latency, one event every %lld ms, %d events per reader, %d rounds\n",
                static_cast<long long>(eventGap.count()), events, rounds);
    std::printf("%-6s %-10s %8s %10s %10s\n", "round", "reader", "events", "p50 ms", "p99 ms");
    std::vector<double> allOurs;
    std::vector<double> allCurl;
    bool complete = true;
    const auto report = [&](const char* round, const char* reader, const std::vector<double>& latencies) {
        const Percentiles p = percentiles(latencies);
        std::printf("%-6s %-10s %8lld %10.3f %10.3f\n", round, reader, static_cast<long long>(p.count), p.p50, p.p99);
        return p;
    };
    for (int round = 1; round <= rounds; ++round) {
        const std::vector<double> ours = throughClient(root);
        const std::vector<double> curl = throughCurl(root);
        const QByteArray name = QByteArray::number(round);
        report(name.constData(), "Vantrel", ours);
        report(name.constData(), "curl", curl);
        complete = complete && std::ssize(ours) == events && std::ssize(curl) == events;
        allOurs.insert(allOurs.end(), ours.begin(), ours.end());
        allCurl.insert(allCurl.end(), curl.begin(), curl.end());
    }
    const Percentiles ours = report("all", "Vantrel", allOurs);
    const Percentiles curl = report("all", "curl", allCurl);
    std::printf("p99 difference over all rounds (Vantrel - curl): %.3f ms; target: within 1 ms\n", ours.p99 - curl.p99);

    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return complete ? 0 : 1;
}
