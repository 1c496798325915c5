#include "LauncherCore/Support/HttpStreamReply.h"

#include "support/SpinUntil.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A response written as raw bytes, piece by piece, each flushed on its own after `gap`.
struct Script {
    QList<QByteArray> pieces;
    std::chrono::milliseconds gap { 0 };
    bool close = true; // after the last piece; otherwise the server falls silent
};

// One request as the server read it.
struct Received {
    QByteArray requestLine;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    int count(const QByteArray& name) const
    {
        return int(std::count_if(headers.begin(), headers.end(),
                                 [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; }));
    }
};

// The TLS identity of the loopback servers: a certificate for 127.0.0.1 made at start.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

const TlsIdentity& tlsIdentity()
{
    static const TlsIdentity identity = [] {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start("openssl", { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                   "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2",
                                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" });
        openssl.waitForFinished(30000);
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return TlsIdentity { QSslCertificate(), QSslKey() };
        return TlsIdentity { QSslCertificate(cert.readAll()), QSslKey(key.readAll(), QSsl::Ec) };
    }();
    return identity;
}

// A loopback HTTP/1.1 server that answers with scripted raw bytes, over TCP or TLS, and records
// what it read. With `answers` false it accepts and never reads nor writes.
class RawServer : public QObject {
public:
    enum class Kind { plain, tls, silent };
    using Handler = std::function<Script(const Received&)>;

    explicit RawServer(Kind kind = Kind::plain) : m_kind(kind)
    {
        if (kind == Kind::tls) {
            auto* server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(tlsIdentity().certificate);
            configuration.setPrivateKey(tlsIdentity().key);
            configuration.setAllowedNextProtocols({ QSslConfiguration::NextProtocolHttp1_1 });
            server->setSslConfiguration(configuration);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
    }

    bool start() { return m_server->listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server->serverPort(); }
    QUrl url(const QString& path, const QString& host = "127.0.0.1") const
    {
        return QUrl(QStringLiteral("%1://%2:%3%4").arg(m_kind == Kind::tls ? "https" : "http", host).arg(port()).arg(path));
    }

    void answer(Handler handler) { m_handler = std::move(handler); }
    void answer(const Script& script)
    {
        m_handler = [script](const Received&) { return script; };
    }

    QList<Received> requests;
    int disconnects = 0; // connections the client closed
    QByteArray negotiatedProtocol;

private:
    void accept(QTcpSocket* socket)
    {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            if (!socket->property("done").toBool())
                ++disconnects;
        });
        if (m_kind == Kind::silent)
            return;
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] {
            if (socket->property("answered").toBool())
                return;
            if (auto* tls = qobject_cast<QSslSocket*>(socket))
                negotiatedProtocol = tls->sslConfiguration().nextNegotiatedProtocol();
            *buffer += socket->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Received request;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            request.requestLine = lines.value(0).trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                request.headers.append({ lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed() });
            }
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (buffer->size() < headEnd + 4 + length)
                return;
            request.body = buffer->mid(headEnd + 4, length);
            requests << request;
            socket->setProperty("answered", true);
            play(socket, m_handler ? m_handler(request) : Script {}, 0);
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

    Kind m_kind;
    QTcpServer* m_server;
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

// What one reply delivered.
struct Outcome {
    bool direct = false; // read by HttpStreamReply rather than the session
    QByteArray body;
    int status = -1;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int finishes = 0;
    int readsAfterEnd = 0;
};

class HttpStreamReplyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    QNetworkRequest requestTo(const QUrl& url) const
    {
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        request.setTransferTimeout(10'000);
        return request;
    }

    static QSslConfiguration trusting()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(tlsIdentity().certificate);
        return configuration;
    }

    Outcome fetch(const QNetworkRequest& request, const QByteArray& body = R"({"q":1})")
    {
        Outcome outcome;
        QNetworkReply* reply = HttpStreamReply::post(&session, request, body);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
        outcome.direct = qobject_cast<HttpStreamReply*>(reply) != nullptr;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
            if (outcome.finishes > 0)
                ++outcome.readsAfterEnd;
            outcome.body += reply->readAll();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
            ++outcome.finishes;
            outcome.body += reply->readAll();
            outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            outcome.error = reply->error();
            outcome.errorString = reply->errorString();
        });
        EXPECT_TRUE(spinUntil([&] { return outcome.finishes > 0; }, 20s));
        spinUntil([] { return false; }, 20ms);
        EXPECT_EQ(outcome.finishes, 1);
        return outcome;
    }

    QNetworkAccessManager session;
    RawServer server;
};

TEST_F(HttpStreamReplyTest, EveryBodyFramingDeliversTheSameText)
{
    const QList<QByteArray> events { "data: {\"t\":\"Hel\"}\n\n", "data: {\"t\":\"lo wörld\"}\n\n", "data: [DONE]\n\n" };
    const QByteArray text = events.join();
    QByteArray perEvent;
    for (const QByteArray& event : events)
        perEvent += chunk(event);
    const QByteArray chunkedHead = okHead + "Transfer-Encoding: chunked\r\n\r\n";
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
              + "\r\n" + chunk(events[1] + events[2]) + "0;last\r\nExpires: never\r\nX-Checksum: 1\r\n\r\n" },
            0ms, false } },
        { "chunked, sent byte by byte", { byteByByte(chunkedHead + perEvent + "0\r\n\r\n"), 1ms } },
        { "Content-Length, server stays open", { { sizedHead + text }, 0ms, false } },
        { "Content-Length, sent byte by byte", { byteByByte(sizedHead + text), 1ms } },
        { "ended by the connection", { { okHead + "\r\n", events[0], events[1] + events[2] } } },
        { "an interim answer first", { { "HTTP/1.1 100 Continue\r\n\r\n" + chunkedHead + perEvent + "0\r\n\r\n" } } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.answer(test.script);
        const Outcome outcome = fetch(requestTo(server.url("/v1/chat")));
        EXPECT_TRUE(outcome.direct);
        EXPECT_EQ(outcome.error, QNetworkReply::NoError) << outcome.errorString.toStdString();
        EXPECT_EQ(outcome.status, 200);
        EXPECT_EQ(outcome.body, text);
        EXPECT_EQ(outcome.readsAfterEnd, 0);
    }
}

TEST_F(HttpStreamReplyTest, AnAnswerLargerThanOneReadArrivesWhole)
{
    // Many reads' worth, sent at once, so that the socket holds more than it reads at a time when
    // the server hangs up.
    QByteArray text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
        text += "data: {\"t\":\"token " + QByteArray::number(i) + "\"}\n\n";
    QByteArray chunked = okHead + "Transfer-Encoding: chunked\r\n\r\n";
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
        const Outcome outcome = fetch(requestTo(server.url("/v1/chat")));
        EXPECT_EQ(outcome.error, QNetworkReply::NoError) << outcome.errorString.toStdString();
        EXPECT_EQ(outcome.body.size(), text.size());
        EXPECT_TRUE(outcome.body == text);
    }
}

TEST_F(HttpStreamReplyTest, TheRequestGoesOutWhole)
{
    server.answer([](const Received& request) {
        const bool second = request.header("Cookie").contains("session=abc");
        return Script { { "HTTP/1.1 200 OK\r\nSet-Cookie: session=abc; Path=/\r\nContent-Length: 2\r\n\r\n"
                          + QByteArray(second ? "ok" : "no") } };
    });
    QNetworkRequest request = requestTo(server.url("/v1/chat completions?beta=true&x=a b"));
    request.setRawHeader("Authorization", "Bearer sk-123");
    request.setRawHeader("Accept-Encoding", "gzip"); // the transport asks for no compression
    const QByteArray body = R"({"model":"m","stream":true,"text":"żółw"})";
    EXPECT_EQ(fetch(request, body).body, "no");
    EXPECT_EQ(fetch(request, body).body, "ok") << "cookies set by the server go back as the session's do";

    ASSERT_EQ(server.requests.size(), 2);
    const Received& sent = server.requests[0];
    EXPECT_EQ(sent.requestLine, "POST /v1/chat%20completions?beta=true&x=a%20b HTTP/1.1");
    EXPECT_EQ(sent.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(sent.header("Authorization"), "Bearer sk-123");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Content-Length"), QByteArray::number(body.size()));
    EXPECT_EQ(sent.header("Accept-Encoding"), "identity");
    EXPECT_EQ(sent.count("Accept-Encoding"), 1);
    EXPECT_EQ(sent.header("Connection"), "close");
    EXPECT_FALSE(sent.header("User-Agent").isEmpty());
    EXPECT_EQ(sent.body, body);
}

TEST_F(HttpStreamReplyTest, AHeaderWithALineBreakIsNeverSent)
{
    server.answer(Script { { "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" } });
    QNetworkRequest request = requestTo(server.url("/v1/chat"));
    request.setRawHeader("Authorization", "Bearer sk-123\r\nX-Injected: 1");
    const Outcome outcome = fetch(request);
    EXPECT_EQ(outcome.error, QNetworkReply::ProtocolFailure);
    EXPECT_EQ(outcome.errorString, "The request header Authorization holds characters that cannot be sent.");
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(HttpStreamReplyTest, MalformedAnswersFailWithAClearErrorAfterWhatCameBefore)
{
    const QByteArray chunkedHead = okHead + "Transfer-Encoding: chunked\r\n\r\n";
    QByteArray endlessHead = okHead;
    while (endlessHead.size() < 70 * 1024)
        endlessHead += "X-Filler: " + QByteArray(100, 'a') + "\r\n";
    const struct {
        const char* what;
        Script script;
        QNetworkReply::NetworkError error;
        QString text;
        QByteArray delivered;
    } cases[] = {
        { "chunk size that is no number", { { chunkedHead + chunk("data: 1\n\n") + "zz\r\nabc\r\n" }, 0ms, false },
          QNetworkReply::ProtocolFailure, "The server sent a malformed chunked body.", "data: 1\n\n" },
        { "negative chunk size", { { chunkedHead + "-5\r\nabc\r\n" }, 0ms, false },
          QNetworkReply::ProtocolFailure, "The server sent a malformed chunked body.", "" },
        { "chunk longer than announced", { { chunkedHead + "3\r\nabcdef\r\n0\r\n\r\n" }, 0ms, false },
          QNetworkReply::ProtocolFailure, "The server sent a malformed chunked body.", "abc" },
        { "size line without end", { { chunkedHead + QByteArray(8 * 1024, '1') }, 0ms, false },
          QNetworkReply::ProtocolFailure, "The server sent a malformed chunked body.", "" },
        { "head that never ends", { { endlessHead }, 0ms, false },
          QNetworkReply::ProtocolFailure, "The server's response head is longer than 64 KiB.", "" },
        { "not HTTP", { { "SSH-2.0-OpenSSH_9.2\r\n\r\n" }, 0ms, false },
          QNetworkReply::ProtocolFailure, "The server's answer is not an HTTP/1.1 response.", "" },
        { "compressed although asked not to", { { okHead + "Content-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc" } },
          QNetworkReply::ProtocolFailure, "The server compressed its answer although asked not to.", "" },
        { "lengths that disagree", { { okHead + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd" } },
          QNetworkReply::ProtocolFailure, "The server sent an invalid Content-Length.", "" },
        { "hang-up before the length is reached", { { okHead + "Content-Length: 10\r\n\r\nabc" } },
          QNetworkReply::RemoteHostClosedError, "The server closed the connection before the answer ended.", "abc" },
        { "hang-up inside a chunk", { { chunkedHead + "a\r\nabc" } },
          QNetworkReply::RemoteHostClosedError, "The server closed the connection before the answer ended.", "abc" },
        { "hang-up without an answer", { {} }, QNetworkReply::RemoteHostClosedError,
          "The server closed the connection without answering.", "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.answer(test.script);
        const Outcome outcome = fetch(requestTo(server.url("/v1/chat")));
        EXPECT_EQ(outcome.error, test.error);
        EXPECT_EQ(outcome.errorString, test.text);
        EXPECT_EQ(outcome.body, test.delivered);
    }
}

TEST_F(HttpStreamReplyTest, ServersThatFallSilentTimeOut)
{
    RawServer mute(RawServer::Kind::silent);
    ASSERT_TRUE(mute.start());
    const struct {
        const char* what;
        QUrl url;
        Script script;
        QByteArray delivered;
    } cases[] = {
        { "no answer at all", server.url("/v1/chat"), { {}, 0ms, false }, "" },
        { "half a head", server.url("/v1/chat"), { { "HTTP/1.1 200 OK\r\nContent-" }, 0ms, false }, "" },
        { "silent after a chunk", server.url("/v1/chat"),
          { { okHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk("data: 1\n\n") }, 0ms, false }, "data: 1\n\n" },
        { "a TLS handshake never answered", QUrl(QStringLiteral("https://127.0.0.1:%1/v1/chat").arg(mute.port())), {}, "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.answer(test.script);
        QNetworkRequest request = requestTo(test.url);
        request.setTransferTimeout(300);
        const Outcome outcome = fetch(request);
        EXPECT_EQ(outcome.error, QNetworkReply::TimeoutError);
        EXPECT_EQ(outcome.body, test.delivered);
    }
    EXPECT_TRUE(spinUntil([&] { return server.disconnects + mute.disconnects == 4; }, 5s));
}

TEST_F(HttpStreamReplyTest, OnlyTemporaryAndPermanentRedirectsAreFollowedAndOnlyAsThePolicyAllows)
{
    RawServer other;
    ASSERT_TRUE(other.start());
    other.answer(Script { { "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nother" } });
    const auto redirect = [](int status, const QByteArray& location) {
        return Script { { "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nContent-Length: 5\r\n"
                          + (location.isEmpty() ? QByteArray() : "Location: " + location + "\r\n") + "\r\nmoved" } };
    };
    server.answer([&](const Received& request) {
        const QByteArray target = request.requestLine.split(' ').value(1);
        if (target == "/final")
            return Script { { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere" } };
        if (target.startsWith("/loop"))
            return redirect(307, "/loop" + QByteArray::number(target.mid(5).toInt() + 1));
        return redirect(request.header("X-Status").toInt(), request.header("X-Location"));
    });
    const QByteArray elsewhere = other.url("/final").toEncoded();
    const struct {
        const char* what;
        int status;
        QByteArray location;
        QNetworkRequest::RedirectPolicy policy;
        QNetworkReply::NetworkError error;
        QByteArray body;
        int requests; // reaching this server
    } cases[] = {
        { "307, relative", 307, "/final", QNetworkRequest::NoLessSafeRedirectPolicy, QNetworkReply::NoError, "here", 2 },
        { "308, absolute", 308, server.url("/final").toEncoded(), QNetworkRequest::SameOriginRedirectPolicy,
          QNetworkReply::NoError, "here", 2 },
        { "307 elsewhere where the policy allows it", 307, elsewhere, QNetworkRequest::NoLessSafeRedirectPolicy,
          QNetworkReply::NoError, "other", 1 },
        { "307 elsewhere, same origin only", 307, elsewhere, QNetworkRequest::SameOriginRedirectPolicy,
          QNetworkReply::InsecureRedirectError, "", 1 },
        { "301 is an answer", 301, "/final", QNetworkRequest::NoLessSafeRedirectPolicy, QNetworkReply::NoError, "moved", 1 },
        { "303 is an answer", 303, "/final", QNetworkRequest::NoLessSafeRedirectPolicy, QNetworkReply::NoError, "moved", 1 },
        { "307 without an address is an answer", 307, "", QNetworkRequest::NoLessSafeRedirectPolicy, QNetworkReply::NoError,
          "moved", 1 },
        { "307 to another scheme is an answer", 307, "ftp://127.0.0.1/x", QNetworkRequest::NoLessSafeRedirectPolicy,
          QNetworkReply::NoError, "moved", 1 },
        { "not followed when the request says so", 307, "/final", QNetworkRequest::ManualRedirectPolicy,
          QNetworkReply::NoError, "moved", 1 },
        { "endless redirects", 307, "/loop0", QNetworkRequest::NoLessSafeRedirectPolicy,
          QNetworkReply::TooManyRedirectsError, "", 1 + HttpStreamReply::maxRedirects },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.requests.clear();
        other.requests.clear();
        QNetworkRequest request = requestTo(server.url("/v1/chat"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, test.policy);
        request.setRawHeader("X-Status", QByteArray::number(test.status));
        request.setRawHeader("X-Location", test.location);
        const Outcome outcome = fetch(request, "the body");
        EXPECT_EQ(outcome.error, test.error) << outcome.errorString.toStdString();
        EXPECT_EQ(outcome.body, test.body);
        if (test.error == QNetworkReply::NoError && test.body == "moved") {
            EXPECT_EQ(outcome.status, test.status);
        }
        EXPECT_EQ(server.requests.size(), test.requests);
        EXPECT_EQ(other.requests.size(), test.body == "other" ? 1 : 0);
        // A followed redirect repeats the method, the headers and the body.
        for (const Received& sent : server.requests + other.requests) {
            EXPECT_TRUE(sent.requestLine.startsWith("POST "));
            EXPECT_EQ(sent.body, "the body");
            EXPECT_EQ(sent.header("X-Status"), QByteArray::number(test.status));
        }
    }
}

TEST_F(HttpStreamReplyTest, TlsPeersAreVerifiedAndNeverDowngraded)
{
    if (tlsIdentity().certificate.isNull())
        GTEST_FAIL() << "openssl could not make the test certificate";
    RawServer secure(RawServer::Kind::tls);
    ASSERT_TRUE(secure.start());
    secure.answer([&](const Received& request) {
        if (request.requestLine.contains("/down"))
            return Script { { "HTTP/1.1 307 Moved\r\nLocation: " + server.url("/final").toEncoded() + "\r\nContent-Length: 0\r\n\r\n" } };
        return Script { { okHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk("data: secret\n\n") + "0\r\n\r\n" } };
    });
    server.answer(Script { { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere" } });

    QNetworkRequest trusted = requestTo(secure.url("/v1/chat"));
    trusted.setSslConfiguration(trusting());
    const Outcome ok = fetch(trusted);
    EXPECT_TRUE(ok.direct);
    EXPECT_EQ(ok.error, QNetworkReply::NoError) << ok.errorString.toStdString();
    EXPECT_EQ(ok.body, "data: secret\n\n");
    EXPECT_EQ(secure.negotiatedProtocol, QSslConfiguration::NextProtocolHttp1_1);

    QNetworkRequest downgrade = requestTo(secure.url("/down"));
    downgrade.setSslConfiguration(trusting());
    const Outcome refused = fetch(downgrade);
    EXPECT_EQ(refused.error, QNetworkReply::InsecureRedirectError);
    EXPECT_TRUE(server.requests.isEmpty()) << "nothing goes out in the clear";

    QSslConfiguration lax = QSslConfiguration::defaultConfiguration();
    lax.setPeerVerifyMode(QSslSocket::VerifyNone);
    QNetworkRequest wrongName = requestTo(secure.url("/v1/chat", "localhost"));
    wrongName.setSslConfiguration(trusting());
    const struct {
        const char* what;
        QNetworkRequest request;
    } untrusted[] = {
        { "unknown issuer", requestTo(secure.url("/v1/chat")) },
        { "unknown issuer, the request asking for no checks", [&] {
              QNetworkRequest request = requestTo(secure.url("/v1/chat"));
              request.setSslConfiguration(lax);
              return request;
          }() },
        { "another host's certificate", wrongName },
    };
    for (const auto& test : untrusted) {
        SCOPED_TRACE(test.what);
        const qsizetype before = secure.requests.size();
        const Outcome outcome = fetch(test.request);
        EXPECT_EQ(outcome.error, QNetworkReply::SslHandshakeFailedError);
        EXPECT_TRUE(outcome.errorString.startsWith("SSL handshake failed: ")) << outcome.errorString.toStdString();
        EXPECT_TRUE(outcome.body.isEmpty());
        EXPECT_EQ(secure.requests.size(), before) << "no request reaches an unverified peer";
    }
}

TEST_F(HttpStreamReplyTest, AbortingInTheMiddleStopsReading)
{
    server.answer(Script { { okHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk("data: 1\n\n"), chunk("data: 2\n\n") },
                           300ms, false });
    QNetworkReply* reply = HttpStreamReply::post(&session, requestTo(server.url("/v1/chat")), "{}");
    std::unique_ptr<QNetworkReply> owner(reply);
    QByteArray body;
    int finishes = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        body += reply->readAll();
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, [&] { ++finishes; });
    ASSERT_TRUE(spinUntil([&] { return finishes > 0; }));
    EXPECT_TRUE(spinUntil([&] { return server.disconnects == 1; }));
    spinUntil([] { return false; }, 500ms); // past the second chunk
    EXPECT_EQ(body, "data: 1\n\n");
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(reply->bytesAvailable(), 0);
}

TEST_F(HttpStreamReplyTest, HostNamesAreLookedUpAndTheirAddressesTriedInTurn)
{
    const QHostAddress v4a("192.0.2.1"), v4b("192.0.2.2"), v6a("2001:db8::1"), v6b("2001:db8::2");
    const struct {
        QList<QHostAddress> found;
        QList<QHostAddress> tried;
    } orders[] = {
        { { v6a, v6b, v4a }, { v6a, v4a, v6b } },
        { { v4a, v6a, v6b, v4b }, { v4a, v6a, v4b, v6b } },
        { { v4a, v4b }, { v4a, v4b } },
        { {}, {} },
    };
    for (const auto& order : orders)
        EXPECT_EQ(HttpStreamReply::connectionOrder(order.found), order.tried);

    server.answer(Script { { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere" } });
    const Outcome named = fetch(requestTo(server.url("/v1/chat", "localhost")));
    EXPECT_TRUE(named.direct);
    EXPECT_EQ(named.body, "here") << named.errorString.toStdString();
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].header("Host"), "localhost:" + QByteArray::number(server.port()));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl nobody(QStringLiteral("http://localhost:%1/v1/chat").arg(closed.serverPort()));
    closed.close();
    const Outcome refused = fetch(requestTo(nobody));
    EXPECT_EQ(refused.error, QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(refused.errorString.isEmpty());
}

TEST_F(HttpStreamReplyTest, AProxyOrAnotherSchemeKeepsTheSessionsPath)
{
    // This server plays the proxy: the session sends it the whole address.
    server.answer(Script { { "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied" } });
    session.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port()));
    const Outcome proxied = fetch(requestTo(QUrl("http://ai.example.invalid/v1/chat")));
    EXPECT_FALSE(proxied.direct);
    EXPECT_EQ(proxied.body, "proxied");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].requestLine, "POST http://ai.example.invalid/v1/chat HTTP/1.1");

    session.setProxy(QNetworkProxy::NoProxy);
    EXPECT_TRUE(HttpStreamReply::reachesDirectly(&session, QNetworkRequest(QUrl("https://api.example.com/v1"))));
    for (const char* url : { "ftp://127.0.0.1/v1", "http://user:pass@127.0.0.1/v1", "file:///tmp/x" })
        EXPECT_FALSE(HttpStreamReply::reachesDirectly(&session, QNetworkRequest(QUrl(url)))) << url;
}

} // namespace
