// How streamed answers fare on the wire: body framings, large and malformed answers, silent
// servers, redirects, TLS, cancelling, and connections kept between answers.
#include "AITestSupport.h"

#include "LauncherCore/AI/AIClient.h"
#include "support/TestTls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

using K = AIProvider::Kind;

// A response written as raw bytes, piece by piece, each flushed on its own after `gap`.
struct Script {
    QList<QByteArray> pieces;
    std::chrono::milliseconds gap { 0 };
    bool close = true; // after the last piece; otherwise the server falls silent
};

// A loopback server that answers each connection's first request with scripted raw bytes and
// counts the connections the client closed. `silent` accepts and never reads nor writes.
class RawServer : public QObject {
public:
    using Handler = std::function<Script(const QByteArray& target)>;

    explicit RawServer(bool silent = false) : m_silent(silent)
    {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path, const QString& scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path);
    }

    void answer(Handler handler) { m_handler = std::move(handler); }
    void answer(const Script& script)
    {
        m_handler = [script](const QByteArray&) { return script; };
    }

    QList<QByteArray> targets; // of the requests read
    QList<QByteArray> bodies;
    int disconnects = 0; // connections the client closed

private:
    void accept(QTcpSocket* socket)
    {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            if (!socket->property("done").toBool())
                ++disconnects;
        });
        if (m_silent)
            return;
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] {
            if (socket->property("answered").toBool())
                return;
            *buffer += socket->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = buffer->left(headEnd).toLower();
            const qsizetype lengthAt = head.indexOf("content-length:");
            const qsizetype length = lengthAt < 0 ? 0 : head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toLongLong();
            if (buffer->size() < headEnd + 4 + length)
                return;
            const QByteArray target = buffer->left(buffer->indexOf('\r')).split(' ').value(1);
            targets << target;
            bodies << buffer->mid(headEnd + 4, length);
            socket->setProperty("answered", true);
            play(socket, m_handler ? m_handler(target) : Script {}, 0);
        });
    }

    void play(QTcpSocket* socket, const Script& script, qsizetype next)
    {
        QPointer<QTcpSocket> guard(socket);
        while (guard && next < script.pieces.size()) {
            socket->write(script.pieces[next++]);
            socket->flush();
            if (script.gap > 0ms && next < script.pieces.size()) {
                QTimer::singleShot(script.gap, this, [this, guard, script, next] {
                    if (guard && guard->state() == QAbstractSocket::ConnectedState)
                        play(guard, script, next);
                });
                return;
            }
        }
        if (guard && script.close) {
            socket->setProperty("done", true);
            socket->disconnectFromHost();
        }
    }

    bool m_silent;
    QTcpServer m_server;
    Handler m_handler;
};

QByteArray chunk(const QByteArray& bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

QList<QByteArray> byteByByte(const QByteArray& bytes)
{
    QList<QByteArray> pieces;
    for (char byte : bytes)
        pieces << QByteArray(1, byte);
    return pieces;
}

const QByteArray okHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n";
const QByteArray chunkedHead = okHead + "Transfer-Encoding: chunked\r\n\r\n";
const QStringList texts { "Hel", "lo wörld" };
// The role event, two text events, the stop reason, "[DONE]".
const QList<QByteArray> events = FakeResponse::openAIEvents(texts);

class AIStreamTransportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // One answer through the client from `baseURL`, on a session of its own unless one is given.
    StreamOutcome fetch(const QString& baseURL, std::chrono::milliseconds timeout = 10s,
                        QNetworkAccessManager* session = nullptr)
    {
        std::unique_ptr<QNetworkAccessManager> own;
        if (!session) {
            own = std::make_unique<QNetworkAccessManager>();
            session = own.get();
        }
        const AIProvider provider { "fake", "Fake Provider", K::openAICompatible, baseURL, true, "fake-model" };
        AIClient client(provider, QString("sk-test"), session);
        client.setTransferTimeouts(timeout, timeout);
        StreamOutcome outcome;
        std::unique_ptr<AIStream> stream(client.stream("m", std::nullopt, { { AIMessage::Role::user, "Hi", {} } }));
        watch(stream.get(), outcome);
        EXPECT_TRUE(spinUntil([&] { return outcome.over(); }, 20s));
        settle(20ms);
        EXPECT_EQ(outcome.ends, 1);
        return outcome;
    }

    RawServer server;
};

TEST_F(AIStreamTransportTest, EveryBodyFramingDeliversTheWholeAnswer)
{
    const QByteArray text = events.join();
    QByteArray perEvent;
    for (const QByteArray& event : events)
        perEvent += chunk(event);
    const QByteArray sizedHead = okHead + "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n";
    const struct {
        const char* what;
        Script script;
    } cases[] = {
        { "one chunk per event", { { chunkedHead + perEvent + "0\r\n\r\n" } } },
        // Ending with the last chunk, not with the connection: the server stays open.
        { "one chunk per event, server stays open", { { chunkedHead, perEvent, "0\r\n\r\n" }, 0ms, false } },
        { "extensions, upper-case and padded sizes, trailers",
          { { chunkedHead + "000" + QByteArray::number(events[0].size(), 16).toUpper() + ";name=\"v\"\r\n" + events[0]
              + "\r\n" + chunk(events.mid(1).join()) + "0;last\r\nExpires: never\r\nX-Checksum: 1\r\n\r\n" },
            0ms, false } },
        { "chunked, sent byte by byte", { byteByByte(chunkedHead + perEvent + "0\r\n\r\n"), 1ms } },
        { "Content-Length, server stays open", { { sizedHead + text }, 0ms, false } },
        { "Content-Length, sent byte by byte", { byteByByte(sizedHead + text), 1ms } },
        { "ended by the connection", { { okHead + "\r\n", events.mid(0, 2).join(), events.mid(2).join() } } },
        { "an interim answer first", { { "HTTP/1.1 100 Continue\r\n\r\n" + chunkedHead + perEvent + "0\r\n\r\n" } } },
        // All in one read: handling each in turn must not nest.
        { "twenty thousand interim answers",
          { { QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(20'000) + chunkedHead + perEvent + "0\r\n\r\n" } } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.answer(test.script);
        const StreamOutcome outcome = fetch(server.url("/v1"));
        EXPECT_TRUE(outcome.finished) << (outcome.error ? outcome.error->description().toStdString() : "");
        EXPECT_EQ(outcome.chunks, texts);
    }
}

TEST_F(AIStreamTransportTest, AnAnswerLargerThanOneReadArrivesWhole)
{
    // Many reads' worth, sent at once, so that more is waiting than one read takes when the
    // server hangs up.
    QStringList many;
    for (qsizetype size = 0; size < 3 * 1024 * 1024;) {
        many << QStringLiteral("token %1 ").arg(many.size());
        size += FakeResponse::openAIEvents({ many.last() })[1].size();
    }
    const QByteArray text = FakeResponse::openAIEvents(many).join();
    QByteArray chunked = chunkedHead;
    for (qsizetype at = 0; at < text.size(); at += 1000)
        chunked += chunk(text.mid(at, 1000));
    const struct {
        const char* what;
        QByteArray response;
    } cases[] = {
        { "ended by the connection", okHead + "\r\n" + text },
        { "Content-Length", okHead + "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text },
        { "chunked", chunked + "0\r\n\r\n" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.answer(Script { { test.response } });
        const StreamOutcome outcome = fetch(server.url("/v1"));
        EXPECT_TRUE(outcome.finished) << (outcome.error ? outcome.error->description().toStdString() : "");
        EXPECT_EQ(outcome.chunks.size(), many.size());
        EXPECT_TRUE(outcome.chunks == many);
    }
}

TEST_F(AIStreamTransportTest, MalformedAnswersFailAfterWhatCameBefore)
{
    // The role event and the first text, well framed; whatever follows is broken.
    const QByteArray firstText = chunk(events[0]) + chunk(events[1]);
    QByteArray endlessHead = okHead;
    while (endlessHead.size() < 70 * 1024)
        endlessHead += "X-Filler: " + QByteArray(100, 'a') + "\r\n";
    const QByteArray rest = events.mid(2).join();
    const struct {
        const char* what;
        Script script;
        QStringList delivered;
    } cases[] = {
        { "chunk size that is no number", { { chunkedHead + firstText + "zz\r\n" + rest + "\r\n" }, 0ms, false }, { "Hel" } },
        { "negative chunk size", { { chunkedHead + firstText + "-5\r\n" + rest + "\r\n" }, 0ms, false }, { "Hel" } },
        { "chunk longer than announced",
          { { chunkedHead + firstText + "3\r\n" + rest + "\r\n0\r\n\r\n" }, 0ms, false }, { "Hel" } },
        { "size line without end", { { chunkedHead + firstText + QByteArray(8 * 1024, '1') }, 0ms, false }, { "Hel" } },
        { "head that never ends", { { endlessHead }, 0ms, false }, {} },
        { "not HTTP", { { "SSH-2.0-OpenSSH_9.2\r\n\r\n" }, 0ms, false }, {} },
        { "compressed body that does not decompress",
          { { okHead + "Content-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc" } }, {} },
        { "lengths that disagree",
          { { okHead + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n" + events.join() } }, {} },
        { "hang-up before the length is reached",
          { { okHead + "Content-Length: 100000\r\n\r\n" + events.mid(0, 2).join() } }, { "Hel" } },
        { "hang-up inside a chunk", { { chunkedHead + firstText + "400\r\n" + rest.left(10) } }, { "Hel" } },
        { "hang-up without an answer", { {} }, {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.answer(test.script);
        const StreamOutcome outcome = fetch(server.url("/v1"), 2s);
        EXPECT_FALSE(outcome.finished);
        ASSERT_TRUE(outcome.error);
        EXPECT_FALSE(outcome.error->description().isEmpty());
        EXPECT_EQ(outcome.chunks, test.delivered);
    }
}

TEST_F(AIStreamTransportTest, ServersThatFallSilentTimeOut)
{
    RawServer mute(true);
    ASSERT_TRUE(mute.start());
    const struct {
        const char* what;
        QString baseURL;
        Script script;
        QStringList delivered;
    } cases[] = {
        { "no answer at all", server.url("/v1"), { {}, 0ms, false }, {} },
        { "half a head", server.url("/v1"), { { "HTTP/1.1 200 OK\r\nContent-" }, 0ms, false }, {} },
        { "silent after a chunk", server.url("/v1"), { { chunkedHead + chunk(events[0]) + chunk(events[1]) }, 0ms, false },
          { "Hel" } },
        { "a TLS handshake never answered", mute.url("/v1", "https"), {}, {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.answer(test.script);
        const StreamOutcome outcome = fetch(test.baseURL, 300ms);
        EXPECT_EQ(outcome.error, AIClientError::timedOut());
        EXPECT_EQ(outcome.chunks, test.delivered);
    }
    EXPECT_TRUE(spinUntil([&] { return server.disconnects + mute.disconnects == 4; }, 5s));
}

TEST_F(AIStreamTransportTest, RedirectsAreFollowedOnlyToTheSameOrigin)
{
    RawServer other;
    ASSERT_TRUE(other.start());
    const Script answer { { chunkedHead + chunk(events.join()) + "0\r\n\r\n" } };
    other.answer(answer);
    const auto redirect = [](int status, const QString& location) {
        return Script { { "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location.toUtf8()
                          + "\r\nContent-Length: 5\r\n\r\nmoved" } };
    };
    // The first path segment names the case; the answer waits at /final.
    server.answer([&](const QByteArray& target) {
        if (target.startsWith("/final/"))
            return answer;
        if (target.startsWith("/loop"))
            return redirect(307, QString("/loop%1/v1/chat/completions").arg(target.mid(5).split('/').value(0).toInt() + 1));
        if (target.startsWith("/relative/"))
            return redirect(307, "/final/v1/chat/completions");
        if (target.startsWith("/absolute/"))
            return redirect(308, server.url("/final/v1/chat/completions"));
        return redirect(307, other.url("/final/v1/chat/completions"));
    });
    const int endless = 1 + QNetworkRequest().maximumRedirectsAllowed();
    const struct {
        const char* what;
        QString path;
        bool answered;
        int requests; // reaching this server
    } cases[] = {
        { "307, relative", "/relative/v1", true, 2 },
        { "308, absolute", "/absolute/v1", true, 2 },
        { "307 to another port", "/elsewhere/v1", false, 1 },
        { "endless redirects", "/loop0/v1", false, endless },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.targets.clear();
        server.bodies.clear();
        const StreamOutcome outcome = fetch(server.url(test.path));
        EXPECT_EQ(outcome.finished, test.answered) << (outcome.error ? outcome.error->description().toStdString() : "");
        EXPECT_EQ(outcome.chunks, test.answered ? texts : QStringList());
        if (!test.answered) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->kind(), AIClientError::Kind::transport);
        }
        EXPECT_EQ(server.targets.size(), test.requests);
        // A followed redirect repeats the method and the body.
        ASSERT_FALSE(server.bodies.isEmpty());
        EXPECT_TRUE(server.bodies.first().contains("\"messages\""));
        for (const QByteArray& body : server.bodies)
            EXPECT_EQ(body, server.bodies.first());
    }
    EXPECT_TRUE(other.targets.isEmpty()) << "nothing leaves for another origin";
}

TEST_F(AIStreamTransportTest, TlsPeersAreVerifiedAndNeverDowngraded)
{
    ASSERT_FALSE(testTlsIdentity().certificate.isNull()) << "openssl could not make the test certificate";
    FakeAIServer secure;
    secure.useTls(testTlsIdentity().certificate, testTlsIdentity().key);
    ASSERT_TRUE(secure.start());
    secure.on("POST", "/v1/chat/completions", FakeResponse::sse(events));
    FakeResponse downgrade;
    downgrade.status = 307;
    downgrade.header("Location", server.url("/v1/chat/completions").toUtf8());
    secure.on("POST", "/down/v1/chat/completions", downgrade);
    server.answer(Script { { chunkedHead + chunk(events.join()) + "0\r\n\r\n" } });

    {
        TrustTestTlsIdentity trust;
        const StreamOutcome trusted = fetch(secure.url("/v1"));
        EXPECT_TRUE(trusted.finished) << (trusted.error ? trusted.error->description().toStdString() : "");
        EXPECT_EQ(trusted.chunks, texts);

        const StreamOutcome downgraded = fetch(secure.url("/down/v1"));
        ASSERT_TRUE(downgraded.error);
        EXPECT_EQ(downgraded.error->kind(), AIClientError::Kind::transport);
        EXPECT_TRUE(server.targets.isEmpty()) << "nothing goes out in the clear";

        const StreamOutcome wrongName = fetch(QStringLiteral("https://localhost:%1/v1").arg(secure.port()));
        ASSERT_TRUE(wrongName.error) << "another host's certificate";
        EXPECT_EQ(wrongName.error->kind(), AIClientError::Kind::transport);
        EXPECT_TRUE(wrongName.chunks.isEmpty());
    }
    const qsizetype before = secure.requestCount();
    const StreamOutcome unknownIssuer = fetch(secure.url("/v1"));
    ASSERT_TRUE(unknownIssuer.error);
    EXPECT_EQ(unknownIssuer.error->kind(), AIClientError::Kind::transport);
    EXPECT_TRUE(unknownIssuer.error->description().contains("SSL")) << unknownIssuer.error->description().toStdString();
    EXPECT_TRUE(unknownIssuer.chunks.isEmpty());
    EXPECT_EQ(secure.requestCount(), before) << "no request reaches an unverified peer";
}

TEST_F(AIStreamTransportTest, CancellingInTheMiddleStopsReading)
{
    server.answer(Script { { chunkedHead + chunk(events[0] + events[1]), chunk(events[2]) }, 300ms, false });
    QNetworkAccessManager session;
    const AIProvider provider { "fake", "Fake Provider", K::openAICompatible, server.url("/v1"), true, "fake-model" };
    StreamOutcome outcome;
    std::unique_ptr<AIStream> stream(AIClient(provider, QString("k"), &session).stream("m", {}, { { AIMessage::Role::user, "Hi", {} } }));
    watch(stream.get(), outcome);
    QObject::connect(stream.get(), &AIStream::chunk, stream.get(), [&] { stream->cancel(); });
    ASSERT_TRUE(spinUntil([&] { return !outcome.chunks.isEmpty(); }));
    EXPECT_TRUE(spinUntil([&] { return server.disconnects == 1; }));
    settle(500ms); // past the second chunk
    EXPECT_EQ(outcome.chunks, QStringList { "Hel" });
    EXPECT_EQ(outcome.ends, 0);
}

TEST_F(AIStreamTransportTest, AnswersInARowToTheSameHostShareOneConnection)
{
    ASSERT_FALSE(testTlsIdentity().certificate.isNull()) << "openssl could not make the test certificate";
    TrustTestTlsIdentity trust;
    const struct {
        const char* what;
        bool tls;
        // The body's end comes a while after the answer's last event.
        bool endApart;
    } cases[] = {
        { "https", true, false },
        { "https, the body ending after the last event", true, true },
        { "http, the body ending after the last event", false, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        FakeAIServer kept;
        if (test.tls)
            kept.useTls(testTlsIdentity().certificate, testTlsIdentity().key);
        kept.setKeepAlive(true);
        ASSERT_TRUE(kept.start());
        FakeResponse answer = FakeResponse::sse(events);
        if (test.endApart)
            answer.then({}, 100ms);
        kept.on("POST", "/v1/chat/completions", answer);
        QNetworkAccessManager session;
        for (int i = 0; i < 2; ++i) {
            const StreamOutcome outcome = fetch(kept.url("/v1"), 10s, &session);
            EXPECT_TRUE(outcome.finished) << (outcome.error ? outcome.error->description().toStdString() : "");
            EXPECT_EQ(outcome.chunks, texts);
            // The answer is whole before its body ends; the transfer must still reach that end.
            EXPECT_TRUE(spinUntil([&] {
                const QList<QNetworkReply*> replies = session.findChildren<QNetworkReply*>();
                return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* reply) { return reply->isFinished(); });
            }));
        }
        EXPECT_EQ(kept.clientDisconnects(), 0);
        EXPECT_EQ(kept.requestCount(), 2);
        EXPECT_EQ(kept.connectionCount(), 1);
        EXPECT_EQ(kept.handshakeCount(), test.tls ? 1 : 0);
    }
}

} // namespace
