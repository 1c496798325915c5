/*
 * Sends one POST over a TCP or TLS socket of its own and offers the answer as a network reply
 * while it arrives; a request that cannot go out directly is handed to the session instead.
 * Control runs from the host lookup through overlapping connection attempts to one chosen socket,
 * whose bytes pass through a stage machine for the head and the body framing into m_received,
 * where readers take them. A followed redirect starts the same path again with the same body. The
 * reply ends in fail or finishBody, which drop the socket before they signal, and the socket
 * handlers return early once the reply is finished.
 */
#include "LauncherCore/Support/HttpStreamReply.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace {

// A chunk-size line is a few hex digits and perhaps an extension; anything longer is no chunk.
constexpr qsizetype maxChunkSizeLineBytes = 4 * 1024;
constexpr int maxChunkSizeDigits = 15; // below 2^60: no overflow
constexpr qint64 socketReadBytes = 64 * 1024;
// What Qt's own HTTP layer sends when the request names no agent, so that servers which turn
// such requests away treat both paths alike.
constexpr char defaultUserAgent[] = "Mozilla/5.0";

using Headers = QList<std::pair<QByteArray, QByteArray>>;

bool isHttpScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int defaultPort(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// A missing port counts as the scheme's default, so an https address without a port and one that
// names 443 are the same origin.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Headers the transport writes itself, or that would change how the connection is framed.
bool isOwnHeader(QByteArrayView name)
{
    // accept-encoding belongs here because sendRequest asks for identity: the body is passed on as
    // it arrives and nothing here could decompress it.
    static constexpr const char* own[] = { "host", "content-length", "connection", "accept-encoding", "transfer-encoding",
                                           "keep-alive", "proxy-connection", "te", "upgrade" };
    return std::any_of(std::begin(own), std::end(own),
                       [&](const char* header) { return name.compare(header, Qt::CaseInsensitive) == 0; });
}

// Serves both directions: sendRequest checks the caller's header names with it, and startBody
// those of the server. A colon, a space, a control character or a byte above 126 makes a name
// invalid.
bool isToken(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = uchar(c);
        return byte > 32 && byte < 127 && !std::strchr("\"(),/:;<=>?@[\\]{}", c);
    });
}

bool holdsLineBreak(QByteArrayView value)
{
    // A zero byte counts as well, although it is no line break.
    return value.contains('\r') || value.contains('\n') || value.contains('\0');
}

// Joins the values of all headers with this name in the order they came: two Content-Length
// headers of 5 give "5, 5", which startBody splits again. An empty result means the header is
// absent or has no value.
QByteArray headerValue(const Headers& headers, QByteArrayView name, QByteArrayView separator = ", ")
{
    QByteArray value;
    for (const auto& [key, text] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!value.isEmpty())
            value += separator;
        value += text;
    }
    return value;
}

// Accepts bare digits, with no sign or space: "1f" in base 16 gives 1, then 1 * 16 + 15 = 31. The
// loop does not check for overflow, so maxDigits must keep the result within 64 bits, as 18
// decimal or 15 hexadecimal digits do.
std::optional<qint64> parseDigits(QByteArrayView text, int base, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

bool needsNoProxy(QNetworkAccessManager* session, const QUrl& url)
{
    // The same choice the session makes: its factory, its proxy, else the application's.
    const QNetworkProxyQuery query(url, QNetworkProxyQuery::UrlRequest);
    QList<QNetworkProxy> proxies;
    if (session && session->proxyFactory())
        proxies = session->proxyFactory()->queryProxy(query);
    else if (session && session->proxy().type() != QNetworkProxy::DefaultProxy)
        proxies = { session->proxy() };
    else
        proxies = QNetworkProxyFactory::proxyForQuery(query);
    // The first proxy of the list decides; an empty list counts as a direct connection.
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

// Asked twice: before a reply is made, where a no sends the request to the session, and for a
// redirect's target, where a no is an error. An address with a user name or password is among
// those refused.
bool reachable(QNetworkAccessManager* session, const QUrl& url)
{
    if (!url.isValid() || !isHttpScheme(url.scheme()) || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https") && !QSslSocket::supportsSsl())
        return false;
    return needsNoProxy(session, url);
}

QNetworkReply::NetworkError socketError(const QAbstractSocket* socket)
{
    switch (socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

QNetworkReply* HttpStreamReply::post(QNetworkAccessManager* session, const QNetworkRequest& request,
                                     const QByteArray& body)
{
    // The caller gets a QNetworkReply either way and need not know which path was taken.
    if (!reachesDirectly(session, request))
        return session->post(request, body);
    return new HttpStreamReply(session, request, body);
}

bool HttpStreamReply::reachesDirectly(QNetworkAccessManager* session, const QNetworkRequest& request)
{
    return reachable(session, request.url());
}

HttpStreamReply::HttpStreamReply(QNetworkAccessManager* session, const QNetworkRequest& request, const QByteArray& body)
    : QNetworkReply(session), m_session(session), m_requestBody(body), m_url(request.url())
{
    setRequest(request);
    setUrl(m_url);
    setOperation(QNetworkAccessManager::PostOperation);
    // Unbuffered, so that QIODevice does not read ahead into a buffer of its own and unread bytes
    // stay in m_received.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    // A redirect policy set on the request wins over the session's; the transfer timeout below
    // follows the same order, and 0 in both leaves the timer off.
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    m_redirectPolicy = policy.isValid() ? QNetworkRequest::RedirectPolicy(policy.toInt())
                                        : (session ? session->redirectPolicy() : QNetworkRequest::NoLessSafeRedirectPolicy);
    m_redirectsLeft = std::min(maxRedirects, request.maximumRedirectsAllowed());
    const int timeout = request.transferTimeout() > 0 ? request.transferTimeout() : (session ? session->transferTimeout() : 0);
    m_timeout = std::chrono::milliseconds(timeout);
    m_nextAddress.setSingleShot(true);
    connect(&m_nextAddress, &QTimer::timeout, this, &HttpStreamReply::tryNextAddress);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { fail(TimeoutError, QStringLiteral("Operation timed out")); });
    // Like the session's replies, this one starts once control is back in the event loop, so
    // that its signals can be connected first.
    QMetaObject::invokeMethod(this, &HttpStreamReply::connectToServer, Qt::QueuedConnection);
}

HttpStreamReply::~HttpStreamReply()
{
    // The sockets are children of this object and are destroyed after this class's part of it is
    // gone, so their signals must be disconnected here.
    dropSocket();
}

void HttpStreamReply::abort()
{
    // After the end, bytes already received stay readable; an abort before the end discards them.
    if (isFinished()) {
        dropSocket();
        return;
    }
    m_received.clear();
    m_readOffset = 0;
    // The base class's close is named because this class's own close calls abort and would
    // recurse.
    if (openMode() != NotOpen)
        QIODevice::close();
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void HttpStreamReply::close()
{
    abort();
}

qint64 HttpStreamReply::bytesAvailable() const
{
    return m_received.size() - m_readOffset + QNetworkReply::bytesAvailable();
}

qint64 HttpStreamReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, m_received.size() - m_readOffset);
    // -1 tells the reader that nothing more will come, 0 that nothing is there yet.
    if (count <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_received.constData() + m_readOffset, size_t(count));
    // A partial read just moves the offset, so the remaining bytes are not shifted each time; the
    // buffer is reset once it has been read to its end.
    m_readOffset += count;
    if (m_readOffset == m_received.size()) {
        m_received.resize(0);
        m_readOffset = 0;
    }
    return count;
}

// Alternates between the address families, beginning with that of the first address: two IPv6
// addresses A and B and one IPv4 address C give A, C, B. If one family leads nowhere, the second
// attempt already tries the other.
QList<QHostAddress> HttpStreamReply::connectionOrder(const QList<QHostAddress>& addresses)
{
    if (addresses.isEmpty())
        return {};
    QList<QHostAddress> first;
    QList<QHostAddress> other;
    for (const QHostAddress& address : addresses)
        (address.protocol() == addresses.first().protocol() ? first : other) << address;
    QList<QHostAddress> order;
    for (qsizetype i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            order << first[i];
        if (i < other.size())
            order << other[i];
    }
    return order;
}

// The start of the first connection and of each followed redirect, so everything that belongs to
// one answer is reset here. m_received needs no reset: a redirect is followed before any body byte
// is stored. The reply may already be finished if it was aborted before the queued call ran.
void HttpStreamReply::connectToServer()
{
    if (isFinished())
        return;
    dropSocket();
    m_stage = Stage::head;
    m_head.clear();
    m_headScanned = 0;
    m_trailerBytes = 0;
    m_line.clear();
    m_tlsErrors.clear();
    restartTimeout();
    // An address written as numbers needs no lookup and is the sole candidate.
    if (const QHostAddress literal(m_url.host()); !literal.isNull()) {
        m_addresses = { literal };
        return tryNextAddress();
    }
    m_lookupId = QHostInfo::lookupHost(m_url.host(), this, &HttpStreamReply::hostFound);
}

void HttpStreamReply::hostFound(const QHostInfo& info)
{
    // The id tells the current lookup from one that a redirect or the end of the reply has
    // replaced.
    if (info.lookupId() != m_lookupId || isFinished())
        return;
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return fail(HostNotFoundError, QStringLiteral("Host %1 not found").arg(m_url.host()));
    m_addresses = connectionOrder(info.addresses());
    tryNextAddress();
}

// Starts one attempt with the next address. While further addresses remain, a timer starts another
// after nextAddressDelay without giving this one up, so several may run at once until one
// connects.
void HttpStreamReply::tryNextAddress()
{
    if (m_addresses.isEmpty() || isFinished())
        return;
    const QHostAddress address = m_addresses.takeFirst();
    const quint16 port = quint16(m_url.port(defaultPort(m_url)));
    QAbstractSocket* socket;
    if (m_url.scheme() == QLatin1String("https")) {
        auto* tls = new QSslSocket(this);
        QSslConfiguration configuration = request().sslConfiguration();
        // Never weaker than Qt's default for clients, whatever the request says.
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // The parser reads HTTP/1.x text, so the TLS handshake must not settle on another
        // protocol.
        configuration.setAllowedNextProtocols({ QSslConfiguration::NextProtocolHttp1_1 });
        tls->setSslConfiguration(configuration);
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
    }
    // The session found that no proxy applies; the socket must not find one of its own.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Reads of a bounded size reuse the same memory; a fast server's whole answer in one read
    // would take fresh pages from the system for every buffer it passes through.
    socket->setReadBufferSize(socketReadBytes);
    // Listed and connected to its handlers before it starts: both handlers ignore a socket that is
    // not in m_attempts.
    m_attempts << socket;
    connect(socket, &QAbstractSocket::connected, this, [this, socket] { attemptConnected(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { attemptFailed(socket); });
    if (!m_addresses.isEmpty())
        m_nextAddress.start(nextAddressDelay);
    // The address chosen here is dialled, but the host name is passed along so that the
    // certificate is checked against the name and not against the address.
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        tls->connectToHostEncrypted(address.toString(), port, m_url.host());
    else
        socket->connectToHost(address, port);
}

// The first socket to connect wins and the others are dropped. For TLS this is decided before the
// handshake, so a handshake that fails afterwards ends the reply and no other address is tried.
void HttpStreamReply::attemptConnected(QAbstractSocket* socket)
{
    if (!m_attempts.contains(socket) || isFinished())
        return;
    m_attempts.removeOne(socket);
    m_nextAddress.stop();
    m_addresses.clear();
    // The list is emptied before the loop, so nothing that runs during an abort can find a loser
    // still listed.
    for (QAbstractSocket* other : std::exchange(m_attempts, {})) {
        QObject::disconnect(other, nullptr, this, nullptr);
        other->abort();
    }
    // The attempt's handlers go before the lasting ones are connected; from here on an error
    // reaches socketFailed and not attemptFailed.
    QObject::disconnect(socket, nullptr, this, nullptr);
    m_socket = socket;
    m_inbox.reserve(socketReadBytes);
    connect(m_socket, &QIODevice::readyRead, this, &HttpStreamReply::readSocket);
    connect(m_socket, &QIODevice::bytesWritten, this, &HttpStreamReply::restartTimeout);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpStreamReply::socketClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpStreamReply::socketFailed);
    restartTimeout();
    if (auto* tls = qobject_cast<QSslSocket*>(m_socket)) {
        // The errors are collected for the message and not ignored, so the handshake still fails
        // and socketFailed reports them.
        connect(tls, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            for (const QSslError& error : errors)
                m_tlsErrors << error.errorString();
        });
        // Nothing may be written before the encryption stands; a plain socket can send at once.
        connect(tls, &QSslSocket::encrypted, this, &HttpStreamReply::sendRequest);
    } else {
        sendRequest();
    }
}

// One failed attempt is not yet a failure of the reply. The next address is tried at once instead
// of after the delay; with no address left, attempts still running may yet succeed, and the last
// one to fail supplies the error.
void HttpStreamReply::attemptFailed(QAbstractSocket* socket)
{
    if (!m_attempts.contains(socket) || isFinished())
        return;
    m_attempts.removeOne(socket);
    // Read before the abort below, which may change the socket's state.
    const NetworkError error = socketError(socket);
    const QString text = socket->errorString();
    // Sockets stay until the reply goes: this runs inside one of the socket's signals.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    if (!m_addresses.isEmpty()) {
        m_nextAddress.stop();
        return tryNextAddress();
    }
    if (m_attempts.isEmpty())
        fail(error, text);
}

void HttpStreamReply::sendRequest()
{
    if (!m_socket || isFinished())
        return;
    restartTimeout();
    // Leaves the path and the query. An address without a path needs the slash added: ?q=1 becomes
    // /?q=1.
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    // The host comes without brackets, so an IPv6 address gets them back, ::1 becoming [::1];
    // otherwise its colons could not be told from the one before a port.
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1 && m_url.port() != defaultPort(m_url))
        host += ':' + QByteArray::number(m_url.port());

    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    // The headers are built anew for each connection, so after a redirect the host and the cookies
    // are those of the new address.
    const QNetworkRequest& sent = request();
    bool namesAgent = false;
    bool hasCookie = false;
    for (const QByteArray& name : sent.rawHeaderList()) {
        if (isOwnHeader(name))
            continue;
        const QByteArray value = sent.rawHeader(name);
        // A line break inside a value would smuggle in headers of its own; the value is not
        // named, it may be a key.
        if (!isToken(name) || holdsLineBreak(value))
            return fail(ProtocolFailure,
                        QStringLiteral("The request header %1 holds characters that cannot be sent.")
                            .arg(QString::fromLatin1(name.left(64))));
        namesAgent = namesAgent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        hasCookie = hasCookie || name.compare("Cookie", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    if (!namesAgent)
        head += QByteArray("User-Agent: ") + defaultUserAgent + "\r\n";
    // The session's cookies are added when the caller has set no Cookie header and has not turned
    // automatic loading off. A cookie that holds a line break is left out, while such a header of
    // the caller's fails the request.
    if (!hasCookie && m_session && m_session->cookieJar()
        && sent.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt()
               == QNetworkRequest::Automatic) {
        QByteArray cookies;
        for (const QNetworkCookie& cookie : m_session->cookieJar()->cookiesForUrl(m_url)) {
            const QByteArray pair = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
            if (holdsLineBreak(pair))
                continue;
            cookies += (cookies.isEmpty() ? "" : "; ") + pair;
        }
        if (!cookies.isEmpty())
            head += "Cookie: " + cookies + "\r\n";
    }
    // With Connection: close the server ends the connection after its answer, which also marks the
    // end of a body sent without a length. The connection is not reused.
    head += "Content-Length: " + QByteArray::number(m_requestBody.size())
            + "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    // One write: a head and a body sent apart can wait on each other's acknowledgement.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->write(head + m_requestBody);
}

// Limits silence, not the whole duration: the connection steps, written bytes and each read start
// the timer again, so a long answer does not time out while it keeps arriving.
void HttpStreamReply::restartTimeout()
{
    if (m_timeout.count() > 0 && !isFinished())
        m_timer.start(m_timeout);
}

// Takes what the socket holds, lets consume sort it and then signals in a fixed order:
// metaDataChanged, readyRead, then the failure or the end.
void HttpStreamReply::readSocket()
{
    if (!m_socket || isFinished())
        return;
    // Into a buffer kept between reads: a fresh one each time costs more than the copy.
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    m_inbox.resize(available);
    const qint64 count = m_socket->read(m_inbox.data(), available);
    if (count <= 0)
        return;
    restartTimeout();
    // Both are noted before consume runs, since the signals depend on what this one read has
    // added.
    const bool hadHead = m_headArrived;
    const qsizetype before = m_received.size();
    const Next next = consume(QByteArrayView(m_inbox.constData(), count));
    // connectToServer has already dropped this socket and reset the state for the new address, so
    // there is nothing to signal.
    if (next == Next::redirected)
        return;
    // A slot connected to these signals may delete or abort the reply, so both are checked after
    // each one before any member is used again.
    QPointer<HttpStreamReply> self(this);
    if (!hadHead && m_headArrived) {
        emit metaDataChanged();
        if (!self || isFinished())
            return;
    }
    // What arrived before a fault in the same read is still offered.
    if (m_received.size() > before) {
        emit readyRead();
        if (!self || isFinished())
            return;
    }
    if (next == Next::over)
        return fail(m_failure, m_failureText);
    if (m_stage == Stage::done)
        finishBody();
}

// Decides whether a closed connection is a proper end. A body without an announced length ends
// this way; a sized or chunked one that is still open has been cut short and must not pass for a
// whole answer.
void HttpStreamReply::socketClosed()
{
    if (!m_socket || isFinished())
        return;
    // Bytes that came with the close may still wait in the socket.
    QAbstractSocket* const closing = m_socket;
    QPointer<HttpStreamReply> self(this);
    readSocket();
    // The last read may have finished the reply, deleted it or followed a redirect. In the last
    // case m_socket is no longer the closing one, and the close must not be counted against the
    // new connection.
    if (!self || isFinished() || m_socket != closing)
        return;
    switch (m_stage) {
    case Stage::untilClose:
    case Stage::done:
        return finishBody();
    case Stage::head:
        return fail(RemoteHostClosedError, QStringLiteral("The server closed the connection without answering."));
    default:
        return fail(RemoteHostClosedError, QStringLiteral("The server closed the connection before the answer ended."));
    }
}

void HttpStreamReply::socketFailed()
{
    if (!m_socket || isFinished())
        return;
    const NetworkError error = socketError(m_socket);
    // The server's close is reported as an error too, yet it may be the normal end of a body, so
    // socketClosed judges it. If the disconnected signal follows, it finds the reply finished.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return socketClosed();
    if (error == SslHandshakeFailedError)
        return fail(error, QStringLiteral("SSL handshake failed: %1")
                               .arg(m_tlsErrors.isEmpty() ? m_socket->errorString() : m_tlsErrors.join(QStringLiteral("; "))));
    fail(error, m_socket->errorString());
}

// Records the fault without signalling it; readSocket calls fail after it has offered the bytes
// that came before the fault.
HttpStreamReply::Next HttpStreamReply::malformed(NetworkError code, const QString& text)
{
    m_failure = code;
    m_failureText = text;
    return Next::over;
}

HttpStreamReply::Next HttpStreamReply::consume(QByteArrayView bytes)
{
    if (m_stage == Stage::head)
        return consumeHead(bytes);
    return consumeBody(bytes) ? Next::more : Next::over;
}

// Gathers bytes until a blank line ends the head. In "HTTP/1.1 200 OK", "A: b" and a blank line,
// each ending in a carriage return and a line feed, the lines start at 0, 17 and 23; the third has
// length 0, so the head ends at 25 and the rest is body.
HttpStreamReply::Next HttpStreamReply::consumeHead(QByteArrayView bytes)
{
    m_head.append(bytes);
    qsizetype end = -1;
    // Resumes at the line the last read left unfinished, so a head that arrives in small pieces is
    // not scanned from the start each time.
    qsizetype lineStart = m_headScanned;
    for (;;) {
        const qsizetype lineFeed = m_head.indexOf('\n', lineStart);
        if (lineFeed < 0)
            break;
        const qsizetype length = lineFeed - lineStart - (lineFeed > lineStart && m_head[lineFeed - 1] == '\r' ? 1 : 0);
        if (length == 0) {
            if (lineStart > 0) {
                end = lineFeed + 1;
                break;
            }
            // Blank lines before the status line carry nothing.
            m_head.remove(0, lineFeed + 1);
            continue;
        }
        lineStart = lineFeed + 1;
    }
    // Checked for an unfinished head as well, so a server that never sends the blank line cannot
    // make the buffer grow without end.
    if (end < 0 ? m_head.size() > maxHeadBytes : end > maxHeadBytes)
        return malformed(ProtocolFailure, QStringLiteral("The server's response head is longer than 64 KiB."));
    if (end < 0) {
        m_headScanned = lineStart;
        return Next::more;
    }
    // Both parts are copied before m_head is cleared: after an interim answer, startBody calls
    // consumeHead again, which fills m_head anew with the rest.
    const QByteArray head = m_head.left(end);
    const QByteArray rest = m_head.mid(end);
    m_head.clear();
    m_headScanned = 0;
    return startBody(head, rest);
}

// Interprets a complete head, chooses how the body is framed and passes on the bytes that came
// behind it. The lines are views into head, which the caller keeps alive for the call.
HttpStreamReply::Next HttpStreamReply::startBody(QByteArrayView head, QByteArrayView rest)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < head.size();) {
        const qsizetype lineFeed = head.indexOf('\n', start);
        // A line feed is always found, since consumeHead cuts the head right behind one.
        QByteArrayView line = head.sliced(start, lineFeed - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
        start = lineFeed + 1;
    }
    const auto notHttp = [this] {
        return malformed(ProtocolFailure, QStringLiteral("The server's answer is not an HTTP/1.1 response."));
    };
    const QByteArrayView statusLine = lines.value(0);
    // In "HTTP/1.1 200 OK" the version fills positions 0 to 7, a space stands at 8, the status at
    // 9 to 11 and another space at 12; the reason begins at 13. A line that ends right after the
    // status is accepted.
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' '
        || (statusLine.size() > 12 && statusLine[12] != ' '))
        return notHttp();
    const std::optional<qint64> status = parseDigits(statusLine.sliced(9, 3), 10, 3);
    if (!status || *status < 100)
        return notHttp();
    Headers headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Folded lines are obsolete and may be refused.
        if (colon <= 0 || !isToken(lines[i].first(colon)))
            return notHttp();
        headers.append({ lines[i].first(colon).toByteArray(), lines[i].sliced(colon + 1).trimmed().toByteArray() });
    }
    if (*status < 200) {
        // 101 would switch to another protocol, which this request does not ask for. Other interim
        // answers leave the stage at head, so the next bytes are read as a new head.
        if (*status == 101)
            return notHttp();
        // An interim answer: the real one follows.
        return rest.isEmpty() ? Next::more : consumeHead(rest);
    }
    // Before the redirect, because m_url must still be the address that answered and the next
    // request may already need these cookies.
    saveCookies(headers);
    // These two keep the method and the body, so the same POST can be sent again. Any other
    // redirect status is handed to the caller as the answer.
    if (*status == 307 || *status == 308) {
        if (std::optional<Next> redirect = followRedirect(headers))
            return *redirect;
    }

    // Set before the checks of coding and length, so even when they refuse the answer,
    // metaDataChanged comes before the failure and the status can be read.
    m_headArrived = true;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, int(*status));
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                 statusLine.size() > 13 ? statusLine.sliced(13).toByteArray() : QByteArray());
    // One entry for each name, whatever its case: setting a raw header replaces its earlier value,
    // so repeated headers must be joined first.
    QList<QByteArray> names;
    for (const auto& [name, value] : headers) {
        if (std::none_of(names.begin(), names.end(),
                         [&](const QByteArray& seen) { return seen.compare(name, Qt::CaseInsensitive) == 0; }))
            names << name;
    }
    for (const QByteArray& name : names) {
        // Cookies are joined by line feeds because a comma may be part of a cookie, for instance
        // in its expiry date.
        const bool cookie = name.compare("Set-Cookie", Qt::CaseInsensitive) == 0;
        setRawHeader(name, headerValue(headers, name, cookie ? "\n" : ", "));
    }

    const QByteArray contentEncoding = headerValue(headers, "Content-Encoding").trimmed().toLower();
    const QByteArray transferEncoding = headerValue(headers, "Transfer-Encoding").toLower();
    QList<QByteArray> codings;
    for (const QByteArray& coding : transferEncoding.split(','))
        codings << coding.trimmed();
    const bool compressed = std::any_of(codings.begin(), codings.end(), [](const QByteArray& coding) {
        return !coding.isEmpty() && coding != "chunked" && coding != "identity";
    });
    if (compressed || (!contentEncoding.isEmpty() && contentEncoding != "identity"))
        return malformed(ProtocolFailure, QStringLiteral("The server compressed its answer although asked not to."));

    // The order matters: these two statuses have no body whatever the headers say, and a
    // Transfer-Encoding takes precedence over a Content-Length. With neither header, the close of
    // the connection ends the body.
    if (*status == 204 || *status == 304) {
        m_stage = Stage::done;
    } else if (!transferEncoding.isEmpty()) {
        m_stage = codings.last() == "chunked" ? Stage::chunkSize : Stage::untilClose;
    } else if (const QByteArray length = headerValue(headers, "Content-Length"); !length.isEmpty()) {
        // Repeated headers must agree.
        std::optional<qint64> size;
        // "5, 5" gives 5, while "5, 6" or an empty part is refused.
        for (const QByteArray& part : length.split(',')) {
            const std::optional<qint64> value = parseDigits(part.trimmed(), 10, 18);
            if (!value || (size && *size != *value))
                return malformed(ProtocolFailure, QStringLiteral("The server sent an invalid Content-Length."));
            size = value;
        }
        m_remaining = *size;
        m_stage = m_remaining == 0 ? Stage::done : Stage::sized;
    } else {
        m_stage = Stage::untilClose;
    }
    return consumeBody(rest) ? Next::more : Next::over;
}

// Collects a line in m_line, across several reads if need be, and moves bytes past what it took.
// It returns true once the line is complete, without its ending; the caller must then clear
// m_line, or the next line would be added to it.
bool HttpStreamReply::takeLine(QByteArrayView& bytes)
{
    const qsizetype lineFeed = bytes.indexOf('\n');
    if (lineFeed < 0) {
        m_line.append(bytes);
        bytes = {};
        return false;
    }
    m_line.append(bytes.first(lineFeed));
    bytes = bytes.sliced(lineFeed + 1);
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    return true;
}

// Each turn of the loop uses up some bytes and may change the stage, and the stage outlives the
// call, so a read may end anywhere. For a chunk "5", "hello" and a closing "0", the stages run
// chunkSize, chunkData, chunkEnd, chunkSize, trailers and, at the blank line, done. False means
// that malformed has recorded a fault.
bool HttpStreamReply::consumeBody(QByteArrayView bytes)
{
    const auto badChunk = [this] {
        malformed(ProtocolFailure, QStringLiteral("The server sent a malformed chunked body."));
        return false;
    };
    while (!bytes.isEmpty()) {
        switch (m_stage) {
        case Stage::chunkSize: {
            const bool ended = takeLine(bytes);
            // Checked before the line is complete, so a size line without an end cannot fill the
            // memory.
            if (m_line.size() > maxChunkSizeLineBytes)
                return badChunk();
            if (!ended)
                return true;
            QByteArrayView size = m_line;
            // Chunk extensions are allowed and mean nothing to us.
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                size = size.first(semicolon);
            // "1a;x" loses its extension and gives 26.
            const std::optional<qint64> value = parseDigits(size.trimmed(), 16, maxChunkSizeDigits);
            m_line.clear();
            if (!value)
                return badChunk();
            m_remaining = *value;
            m_stage = m_remaining == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkData:
        case Stage::sized: {
            // Takes no more than the chunk or body still lacks; bytes beyond that belong to the
            // next stage.
            const qsizetype count = qsizetype(std::min<qint64>(m_remaining, bytes.size()));
            m_received.append(bytes.first(count));
            bytes = bytes.sliced(count);
            m_remaining -= count;
            if (m_remaining == 0) {
                m_sawCarriageReturn = false;
                // A sized body is complete here, whereas the data of a chunk must still be
                // followed by a line ending.
                m_stage = m_stage == Stage::sized ? Stage::done : Stage::chunkEnd;
            }
            break;
        }
        case Stage::chunkEnd: {
            const char byte = bytes.front();
            bytes = bytes.sliced(1);
            // A line feed alone or a carriage return and a line feed will do. The two may come in
            // separate reads, which is why the first is remembered in a member.
            if (byte == '\n')
                m_stage = Stage::chunkSize;
            else if (byte == '\r' && !m_sawCarriageReturn)
                m_sawCarriageReturn = true;
            else
                return badChunk();
            break;
        }
        case Stage::trailers: {
            const qsizetype before = bytes.size();
            const bool ended = takeLine(bytes);
            // Counts the bytes of all trailer lines together, so many short lines meet the same
            // limit as a single long one.
            m_trailerBytes += before - bytes.size();
            if (m_trailerBytes > maxHeadBytes) {
                malformed(ProtocolFailure, QStringLiteral("The server's trailers are longer than 64 KiB."));
                return false;
            }
            if (!ended)
                return true;
            // The blank line ends the answer; the trailers before it are dropped without being
            // looked at.
            if (m_line.isEmpty())
                m_stage = Stage::done;
            m_line.clear();
            break;
        }
        case Stage::untilClose:
            m_received.append(bytes);
            bytes = {};
            break;
        case Stage::done:
        case Stage::head:
            // Whatever follows the end of the body is not read.
            return true;
        }
    }
    return true;
}

// No value means that the redirect is not followed and its head is treated as the final answer;
// any value ends startBody at once, be it a new connection or a recorded fault.
std::optional<HttpStreamReply::Next> HttpStreamReply::followRedirect(const Headers& headers)
{
    // Under any other policy the caller gets the redirect itself.
    if (m_redirectPolicy != QNetworkRequest::NoLessSafeRedirectPolicy
        && m_redirectPolicy != QNetworkRequest::SameOriginRedirectPolicy)
        return std::nullopt;
    const QByteArray location = headerValue(headers, "Location");
    // A relative location such as /b is resolved against the address that sent it.
    const QUrl target = m_url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    // A redirect without a usable address is the answer itself.
    if (location.isEmpty() || !target.isValid() || !isHttpScheme(target.scheme()) || target.host().isEmpty())
        return std::nullopt;
    const bool downgrade = m_url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
    if (downgrade || (m_redirectPolicy == QNetworkRequest::SameOriginRedirectPolicy && !sameOrigin(m_url, target)))
        return malformed(InsecureRedirectError, QStringLiteral("Insecure redirect"));
    if (m_redirectsLeft <= 0)
        return malformed(TooManyRedirectsError, QStringLiteral("Too many redirects"));
    // The session could go through a proxy, but this reply has already been handed out and cannot
    // turn into one of the session's.
    if (!reachable(m_session, target))
        return malformed(ProtocolFailure, QStringLiteral("The redirect leads to an address this connection cannot reach."));
    --m_redirectsLeft;
    m_url = target;
    setUrl(target);
    // Drops the old socket and clears the head and framing state, so callers up the chain must
    // leave at once, which Next::redirected tells them.
    connectToServer();
    return Next::redirected;
}

void HttpStreamReply::saveCookies(const Headers& headers)
{
    if (!m_session || !m_session->cookieJar()
        || request().attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic).toInt()
               != QNetworkRequest::Automatic)
        return;
    QList<QNetworkCookie> cookies;
    for (const auto& [name, value] : headers) {
        // Each header is parsed by itself, since joining them with commas would blur where one
        // cookie ends.
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookies += QNetworkCookie::parseCookies(value);
    }
    if (!cookies.isEmpty())
        m_session->cookieJar()->setCookiesFromUrl(cookies, m_url);
}

// The first call counts and later ones do nothing. The socket is dropped and the reply marked
// finished before any signal, so a slot that calls abort finds an ended reply; a slot may also
// delete it, hence the check before finished is emitted.
void HttpStreamReply::fail(NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    dropSocket();
    setError(code, text);
    setFinished(true);
    QPointer<HttpStreamReply> self(this);
    emit errorOccurred(code);
    if (self)
        emit finished();
}

// The proper end, without an error. Bytes not yet read stay in m_received, and readData returns -1
// once they are gone.
void HttpStreamReply::finishBody()
{
    if (isFinished())
        return;
    dropSocket();
    setFinished(true);
    emit finished();
}

// Stops everything that could still call back: the timers, the lookup, the open attempts and the
// chosen socket. It may be called in any state and more than once, since each member is emptied as
// it is handled.
void HttpStreamReply::dropSocket()
{
    m_timer.stop();
    m_nextAddress.stop();
    m_addresses.clear();
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(std::exchange(m_lookupId, -1));
    for (QAbstractSocket* attempt : std::exchange(m_attempts, {})) {
        QObject::disconnect(attempt, nullptr, this, nullptr);
        attempt->abort();
    }
    if (!m_socket)
        return;
    // m_socket is cleared before the abort, so a handler that still runs meanwhile sees no socket
    // and returns.
    QAbstractSocket* socket = std::exchange(m_socket, nullptr);
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    // Not deleted yet: this may run inside one of its signals, even in an event loop that a
    // consumer spins there, which would run a deferred delete at once. It goes with the reply.
}
