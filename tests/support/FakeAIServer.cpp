/*
 * Plays scripted HTTP responses over loopback sockets and keeps a record of what arrived. An
 * accepted socket goes to a Connection, which collects bytes until the head and the declared body
 * are complete, asks respond() for the matching route's FakeResponse, and writes it piece by piece
 * with a timer for the pauses. The static builders turn texts and JSON into the pieces of such a
 * response. Routes, requests and counters share one mutex, so a test may read them from another
 * thread. TLS has to be chosen before start(), because it replaces the listening server object.
 */
#include "support/FakeAIServer.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Applies only while the blank line after the headers has not arrived; the body is not measured
// against it.
constexpr qsizetype maxRequestHeadBytes = 64 * 1024;

// A status not listed still gets a well-formed status line: 418 goes out as "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 529: return "Overloaded";
    default: return "Status";
    }
}

// Compact output has no line breaks, and JSON escapes those inside strings, so the result fits on
// one "data:" line of an event stream.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

bool FakeRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray FakeRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// A body that is not a JSON object gives an empty object and no error.
QJsonObject FakeRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Appends without replacing, so a repeated name is sent twice. Returning *this lets the builder
// calls be chained.
FakeResponse& FakeResponse::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({ name, value });
    return *this;
}

FakeResponse& FakeResponse::then(const QByteArray& bytes, Delay delay)
{
    pieces.append({ delay, bytes });
    return *this;
}

FakeResponse& FakeResponse::endWith(Ending how)
{
    ending = how;
    return *this;
}

QByteArray FakeResponse::event(const QByteArray& name, const QJsonObject& payload)
{
    QByteArray text;
    if (!name.isEmpty())
        text += "event: " + name + "\n";
    return text + "data: " + compact(payload) + "\n\n";
}

// The payload goes out as given; a line break inside it would split the event, so pass single-line
// text.
QByteArray FakeResponse::data(const QByteArray& payload)
{
    return "data: " + payload + "\n\n";
}

FakeResponse FakeResponse::sse(const QList<QByteArray>& events, Delay gap)
{
    FakeResponse response;
    response.header("Content-Type", "text/event-stream; charset=utf-8").header("Cache-Control", "no-cache");
    // The first event follows the head at once. Three events with a gap of 20 ms leave at about 0,
    // 20 and 40 ms.
    for (qsizetype i = 0; i < events.size(); ++i)
        response.then(events[i], i == 0 ? 0ms : gap);
    return response;
}

QList<QByteArray> FakeResponse::anthropicEvents(const QStringList& texts, const QString& stopReason)
{
    QList<QByteArray> events;
    events << event("message_start",
                    { { "type", "message_start" },
                      { "message", QJsonObject { { "id", "msg_01" }, { "type", "message" }, { "role", "assistant" },
                                                 { "content", QJsonArray() }, { "stop_reason", QJsonValue() } } } });
    events << event("content_block_start",
                    { { "type", "content_block_start" }, { "index", 0 },
                      { "content_block", QJsonObject { { "type", "text" }, { "text", "" } } } });
    events << event("ping", { { "type", "ping" } });
    // Each text becomes its own delta, so the caller decides where the answer is split. Two texts
    // give eight events: three before the deltas, two deltas and three after them.
    for (const QString& text : texts) {
        events << event("content_block_delta",
                        { { "type", "content_block_delta" }, { "index", 0 },
                          { "delta", QJsonObject { { "type", "text_delta" }, { "text", text } } } });
    }
    events << event("content_block_stop", { { "type", "content_block_stop" }, { "index", 0 } });
    events << event("message_delta",
                    { { "type", "message_delta" },
                      { "delta", QJsonObject { { "stop_reason", stopReason }, { "stop_sequence", QJsonValue() } } },
                      { "usage", QJsonObject { { "output_tokens", int(texts.size()) } } } });
    events << event("message_stop", { { "type", "message_stop" } });
    return events;
}

QList<QByteArray> FakeResponse::openAIEvents(const QStringList& texts)
{
    // The finish reason is a JSON null until the last chunk, which carries "stop" with an empty
    // delta. Two texts give five events, with the role chunk and the end marker included.
    const auto chunk = [](const QJsonObject& delta, const QJsonValue& finishReason) {
        return data(compact({ { "id", "chatcmpl-1" }, { "object", "chat.completion.chunk" }, { "created", 1 },
                              { "model", "fake" },
                              { "choices", QJsonArray { QJsonObject { { "index", 0 }, { "delta", delta },
                                                                      { "finish_reason", finishReason } } } } }));
    };
    QList<QByteArray> events;
    events << chunk({ { "role", "assistant" }, { "content", "" } }, QJsonValue());
    for (const QString& text : texts)
        events << chunk({ { "content", text } }, QJsonValue());
    events << chunk({}, "stop");
    events << data("[DONE]");
    return events;
}

// Only the event text, to be placed among the pieces of a stream, so an error can follow a 200
// status and some deltas.
QByteArray FakeResponse::anthropicError(const QString& type, const QString& message)
{
    return event("error", { { "type", "error" },
                            { "error", QJsonObject { { "type", type }, { "message", message } } } });
}

QByteArray FakeResponse::openAIError(const QString& message)
{
    return data(compact({ { "error", QJsonObject { { "message", message }, { "type", "server_error" } } } }));
}

FakeResponse FakeResponse::json(int status, const QJsonObject& body)
{
    FakeResponse response;
    response.status = status;
    response.framing = Framing::contentLength;
    response.header("Content-Type", "application/json").then(compact(body));
    return response;
}

FakeResponse FakeResponse::html(int status, const QByteArray& page)
{
    FakeResponse response;
    response.status = status;
    response.framing = Framing::contentLength;
    response.header("Content-Type", "text/html; charset=utf-8").then(page);
    return response;
}

FakeResponse FakeResponse::modelList(const QStringList& ids)
{
    QJsonArray models;
    for (const QString& id : ids)
        models.append(QJsonObject { { "id", id }, { "object", "model" }, { "owned_by", "fake" } });
    return json(200, { { "object", "list" }, { "data", models } });
}

// One accepted connection: reads one request, plays the scripted response, then closes, or with
// keep-alive, after a response that ended whole, reads the next request.
class FakeAIServer::Connection : public QObject {
public:
    Connection(FakeAIServer* server, QTcpSocket* socket, bool keepAlive)
        : QObject(server), m_server(server), m_socket(socket), m_keepAlive(keepAlive)
    {
        // The socket arrives as a child of the listening server; as a child of this object it is
        // deleted together with the connection.
        m_socket->setParent(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { sendNextPiece(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readRequest(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { closed(); });
        // Bytes may have arrived before readyRead was connected, and no signal would report them
        // again.
        readRequest();
    }

private:
    // `idle`: between the responses of a kept connection, where a close is no early hang-up.
    enum class State { reading, idle, responding, done };

    // Runs on each arrival of bytes and parses the head afresh until the whole request is there;
    // nothing is taken out of m_buffer before that, so a partial request costs only a repeated
    // parse.
    void readRequest()
    {
        if (m_state == State::idle)
            m_state = State::reading;
        if (m_state != State::reading)
            return;
        m_buffer += m_socket->readAll();
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // abort() makes the socket report its disconnection, which leads to closed() and the
            // deletion of this object.
            if (m_buffer.size() > maxRequestHeadBytes)
                m_socket->abort();
            return;
        }
        FakeRequest request;
        // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes.
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                             : request.target.indexOf('?'));
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({ name, value });
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With headEnd at 100 and a Content-Length of 20,
        // the body starts at 104 and the request is complete at 124 bytes. Without that header the
        // length is 0 and the head alone is enough.
        if (m_buffer.size() - (headEnd + 4) < contentLength)
            return;
        request.body = m_buffer.mid(headEnd + 4, contentLength);
        // Bytes beyond this request belong to the next one and stay in the buffer.
        m_buffer.remove(0, headEnd + 4 + contentLength);
        // Set before respond(), which emits a signal and runs the test's handler: should either
        // one run the event loop, a new readyRead finds this state and returns without parsing.
        m_state = State::responding;
        m_response = m_server->respond(request);
        startResponse();
    }

    // Completes the head from the framing and the ending, then hands over to sendNextPiece(). The
    // scripted headers come first, in the order they were added.
    void startResponse()
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' '
                          + reasonPhrase(m_response.status) + "\r\n";
        for (const auto& [name, value] : m_response.headers)
            head += name + ": " + value + "\r\n";
        if (m_response.framing == FakeResponse::Framing::chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (m_response.framing == FakeResponse::Framing::contentLength) {
            qsizetype length = 0;
            // The announced length is the sum over the pieces, so a body may be sent with pauses
            // and still match it.
            for (const FakeResponse::Piece& piece : m_response.pieces)
                length += piece.bytes.size();
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        // A connection can be kept only if the client can tell where the body ends without a
        // close. A stalled or dropped response and one delimited by the close therefore announce
        // "Connection: close", even with keep-alive on.
        m_keepThisOne = m_keepAlive && m_response.ending == FakeResponse::Ending::complete
                        && m_response.framing != FakeResponse::Framing::closeDelimited;
        head += m_keepThisOne ? "\r\n" : "Connection: close\r\n\r\n";
        m_socket->write(head);
        sendNextPiece();
    }

    // Writes every piece that is due now, then waits for the next pause or ends the response.
    void sendNextPiece()
    {
        // A timer that fires after the connection has closed must not write to the socket.
        if (m_state != State::responding)
            return;
        while (m_next < m_response.pieces.size()) {
            const FakeResponse::Piece& piece = m_response.pieces[m_next];
            // m_waited tells a piece whose pause is still to come from one whose pause is over.
            // For a piece with a delay of 50 ms the first pass starts the timer and returns; the
            // timer's call finds the flag set, clears it and sends the piece, and the loop goes on
            // to the next one.
            if (piece.delay > 0ms && !m_waited) {
                m_waited = true;
                m_timer.start(piece.delay);
                return;
            }
            m_waited = false;
            ++m_next;
            if (m_response.framing == FakeResponse::Framing::chunked) {
                if (piece.bytes.isEmpty())
                    continue; // an empty chunk would end the body
                // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
                m_socket->write(QByteArray::number(piece.bytes.size(), 16) + "\r\n" + piece.bytes + "\r\n");
            } else {
                m_socket->write(piece.bytes);
            }
        }
        switch (m_response.ending) {
        case FakeResponse::Ending::complete:
            // The zero-length chunk marks a chunked body as whole. The drop ending leaves it out,
            // which is how the client sees that the answer was cut off.
            if (m_response.framing == FakeResponse::Framing::chunked)
                m_socket->write("0\r\n\r\n");
            if (m_keepThisOne) {
                // The position and the flag go back to their start, or the next response would
                // begin past its first piece.
                m_state = State::idle;
                m_next = 0;
                m_waited = false;
                // Bytes already moved into m_buffer cause no further readyRead, so a request
                // waiting there is picked up by a zero timer, after this call has returned.
                if (!m_buffer.isEmpty())
                    QTimer::singleShot(0, this, [this] { readRequest(); });
                break;
            }
            // Set before the disconnect, whose signal may come during the call; closed() would
            // otherwise count the server's own close as the client's.
            m_state = State::done;
            m_socket->disconnectFromHost();
            break;
        case FakeResponse::Ending::drop:
            m_state = State::done;
            m_socket->disconnectFromHost();
            break;
        // The state stays responding, so the client's later close is counted as a disconnect.
        case FakeResponse::Ending::stall:
            break;
        }
    }

    // The single way out for a connection, whichever side closed it. A close while a request is
    // still being read counts too, not only one during a response.
    void closed()
    {
        m_timer.stop();
        if (m_state != State::done && m_state != State::idle)
            m_server->noteDisconnect();
        m_state = State::done;
        deleteLater();
    }

    FakeAIServer* m_server;
    QTcpSocket* m_socket;
    QTimer m_timer;
    bool m_keepAlive;
    bool m_keepThisOne = false;
    QByteArray m_buffer;
    State m_state = State::reading;
    FakeResponse m_response;
    qsizetype m_next = 0;
    bool m_waited = false;
};

FakeAIServer::FakeAIServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // A child, so that moving the server to another thread moves its socket too.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeAIServer::acceptPending);
}

FakeAIServer::~FakeAIServer() = default;

void FakeAIServer::useTls(const QSslCertificate& certificate, const QSslKey& key)
{
    // Deleting the plain server also removes the connection made in the constructor, so
    // acceptPending() is not used with TLS.
    delete m_server;
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // Has to be in place before the first client connects, since the handshake presents this
    // certificate.
    server->setSslConfiguration(configuration);
    // Every accepted connection starts a handshake; it is handed over once that is done.
    connect(server, &QSslServer::startedEncryptionHandshake, this, [this] { count(&FakeAIServer::m_connections); });
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            count(&FakeAIServer::m_handshakes);
            new Connection(this, socket, m_keepAlive);
        }
    });
    m_server = server;
    m_tls = true;
}

void FakeAIServer::setKeepAlive(bool keep)
{
    // Each connection takes the value when it is accepted, so a change affects later connections
    // only.
    m_keepAlive = keep;
}

void FakeAIServer::acceptPending()
{
    // More than one connection may be queued, so the queue is drained. A Connection belongs to
    // this server and deletes itself once its socket has closed.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        count(&FakeAIServer::m_connections);
        new Connection(this, socket, m_keepAlive);
    }
}

// The member pointer picks the counter, so both accept paths share one guarded increment.
void FakeAIServer::count(int FakeAIServer::*counter)
{
    QMutexLocker lock(&m_mutex);
    ++(this->*counter);
}

bool FakeAIServer::start()
{
    // Port 0 lets the system choose a free port, so servers running side by side do not collide;
    // port() and url() are useful only after this succeeds.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeAIServer::port() const
{
    return m_server->serverPort();
}

QString FakeAIServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(port()) + path;
}

void FakeAIServer::on(const QByteArray& method, const QByteArray& path, const FakeResponse& response)
{
    // The response is captured by value and copied for each request, so the caller's object may
    // change or go away.
    on(method, path, [response](const FakeRequest&) { return response; });
}

void FakeAIServer::on(const QByteArray& method, const QByteArray& path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // The key is matched exactly, with case, against the method and path as received.
    m_routes.insert(method + ' ' + path, std::move(handler));
}

QList<FakeRequest> FakeAIServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    // A copy, so the caller can go through it while further requests arrive.
    return m_requests;
}

FakeRequest FakeAIServer::lastRequest() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.isEmpty() ? FakeRequest() : m_requests.last();
}

int FakeAIServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

int FakeAIServer::clientDisconnects() const
{
    QMutexLocker lock(&m_mutex);
    return m_clientDisconnects;
}

int FakeAIServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

int FakeAIServer::handshakeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_handshakes;
}

// The count is the total since the server was created, not since this call: after two earlier
// requests, waiting for one more means passing 3.
bool FakeAIServer::waitForRequests(int count, std::chrono::milliseconds timeout) const
{
    return spinUntil([&] { return requestCount() >= count; }, timeout);
}

bool FakeAIServer::waitForClientDisconnects(int count, std::chrono::milliseconds timeout) const
{
    return spinUntil([&] { return clientDisconnects() >= count; }, timeout);
}

// Records the request before the signal and the handler, so both already find it in requests().
FakeResponse FakeAIServer::respond(const FakeRequest& request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        // The handler is copied out and run without the lock: the mutex is not recursive, and a
        // handler that calls requests() or on() would otherwise block forever. An unknown route
        // gives an empty function, which the test below turns into the 404.
        handler = m_routes.value(request.method + ' ' + request.path);
    }
    emit requestReceived(request);
    if (!handler)
        return FakeResponse::json(404, { { "error", QJsonObject { { "message", "No route for " + QString::fromUtf8(request.path) } } } });
    return handler(request);
}

void FakeAIServer::noteDisconnect()
{
    {
        // Released before the signal, so that a directly connected slot can read the counters.
        QMutexLocker lock(&m_mutex);
        ++m_clientDisconnects;
    }
    emit clientDisconnected();
}
