#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QSslCertificate;
class QSslKey;

#include <chrono>
#include <functional>
#include <utility>

// One HTTP request as the loopback server received it.
struct FakeRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;   // without the query
    QList<std::pair<QByteArray, QByteArray>> headers; // in the order sent, names as sent
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    // The first header of that name (compared without case), or empty.
    QByteArray header(const QByteArray& name) const;
    QJsonObject json() const;
};

// A scripted answer: status, headers and body pieces with the pause before each piece.
struct FakeResponse {
    using Delay = std::chrono::milliseconds;

    enum class Framing {
        chunked,       // Transfer-Encoding: chunked, one chunk per piece (how streaming services answer)
        contentLength, // the whole body announced up front
        // No length and no chunks: the pieces go out as given and the closed connection ends
        // the body. With a hand-set Transfer-Encoding header the pieces may be chunks made by hand.
        closeDelimited,
    };
    enum class Ending {
        complete, // the body ends and the server closes the connection
        stall,    // the pieces are sent, then nothing more, the connection left open
        drop,     // the pieces are sent, then the server closes without ending the body
    };
    struct Piece {
        Delay delay { 0 };
        QByteArray bytes;
    };

    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QList<Piece> pieces;
    Framing framing = Framing::chunked;
    Ending ending = Ending::complete;

    FakeResponse& header(const QByteArray& name, const QByteArray& value);
    FakeResponse& then(const QByteArray& bytes, Delay delay = Delay { 0 });
    FakeResponse& endWith(Ending how);

    // Server-sent events: one "event:" line when a name is given, one "data:" line, a blank line.
    static QByteArray event(const QByteArray& name, const QJsonObject& data);
    static QByteArray data(const QByteArray& payload);

    // An event stream of the given event texts, `gap` before each one after the first.
    static FakeResponse sse(const QList<QByteArray>& events, Delay gap = Delay { 0 });
    // A whole answer as the messages API streams it: start, text deltas, stop reason, stop.
    static QList<QByteArray> anthropicEvents(const QStringList& texts, const QString& stopReason = "end_turn");
    // A whole answer as the chat-completions API streams it, ending with "[DONE]".
    static QList<QByteArray> openAIEvents(const QStringList& texts);
    static QByteArray anthropicError(const QString& type, const QString& message);
    static QByteArray openAIError(const QString& message);

    static FakeResponse json(int status, const QJsonObject& body);
    static FakeResponse html(int status, const QByteArray& page);
    static FakeResponse modelList(const QStringList& ids);
};

// A loopback HTTP/1.1 server on 127.0.0.1 that answers scripted routes the way the AI services do
// (chunked event streams with pauses, error statuses with JSON or HTML bodies, model lists) and
// records what it received. Every response closes its connection unless keep-alive is asked for.
// It speaks plain HTTP, or HTTPS with a given identity. The server may live in another thread
// than the test: its records are guarded and its signals may be connected across threads.
class FakeAIServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    explicit FakeAIServer(QObject* parent = nullptr);
    ~FakeAIServer() override;

    // Serves HTTPS with this identity; call before start().
    void useTls(const QSslCertificate& certificate, const QSslKey& key);
    // A response that ends whole leaves its connection open for the next request, as services do.
    void setKeepAlive(bool keep);

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>" (https with TLS) followed by `path`.
    QString url(const QString& path = {}) const;

    // Answers every request of that method and path (query ignored). A later route for the same
    // method and path replaces the earlier one. Unknown routes get a 404 with a JSON error body.
    void on(const QByteArray& method, const QByteArray& path, const FakeResponse& response);
    void on(const QByteArray& method, const QByteArray& path, Handler handler);

    QList<FakeRequest> requests() const;
    FakeRequest lastRequest() const;
    int requestCount() const;
    // Clients that closed their connection before the response had ended.
    int clientDisconnects() const;
    // Connections accepted, and TLS handshakes completed, since the start.
    int connectionCount() const;
    int handshakeCount() const;
    // Spins the calling thread's event loop until the condition holds or the time is up.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    bool waitForClientDisconnects(int count, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

signals:
    void requestReceived(const FakeRequest& request);
    void clientDisconnected();

private:
    class Connection;
    friend class Connection;

    FakeResponse respond(const FakeRequest& request);
    void noteDisconnect();
    void count(int FakeAIServer::*counter);
    void acceptPending();

    QTcpServer* m_server;
    bool m_tls = false;
    bool m_keepAlive = false;
    mutable QMutex m_mutex;
    QHash<QByteArray, Handler> m_routes; // "METHOD path"
    QList<FakeRequest> m_requests;
    int m_clientDisconnects = 0;
    int m_connections = 0;
    int m_handshakes = 0;
};
