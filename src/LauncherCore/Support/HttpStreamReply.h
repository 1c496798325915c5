#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

class QAbstractSocket;
class QNetworkAccessManager;

// A POST whose answer is read as it streams, over HTTP/1.1 on a socket of the calling thread.
// Qt's own HTTP/1.1 path reads on a thread of its own, a few bytes at a time for chunked bodies,
// and hands every chunk across threads: an answer sent as thousands of small chunks reaches the
// reader long after the server sent it. Here whatever one read brings is decoded in one pass and
// offered at once.
//
// The reply behaves as a QNetworkReply: readyRead() as body bytes arrive, then finished(); on
// failure error() and errorString() say why. It speaks plain HTTP and TLS (the request's TLS
// configuration, peers always verified, never any TLS error ignored), follows 307 and 308
// redirects with the same body as the request's redirect policy allows, and gives up after the
// request's transfer time-out without progress. One request per connection.
class HttpStreamReply : public QNetworkReply {
    Q_OBJECT
public:
    static constexpr qsizetype maxHeadBytes = 64 * 1024; // status line, headers and trailers
    static constexpr int maxRedirects = 5;
    // How long one address may try to connect before the next one starts beside it.
    static constexpr auto nextAddressDelay = std::chrono::milliseconds(250);

    // Posts `body` with a reply of this kind when it can reach the URL directly, otherwise with
    // `session` as before (a proxy applies, another scheme, credentials in the URL).
    static QNetworkReply* post(QNetworkAccessManager* session, const QNetworkRequest& request, const QByteArray& body);
    // Whether post() would use a reply of this kind for that request.
    static bool reachesDirectly(QNetworkAccessManager* session, const QNetworkRequest& request);
    // The order in which a host's addresses are tried: its own order, alternating between the
    // families, so that a family whose route is broken costs one delay, not a time-out per address.
    static QList<QHostAddress> connectionOrder(const QList<QHostAddress>& addresses);

    ~HttpStreamReply() override;

    void abort() override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class Stage { head, chunkSize, chunkData, chunkEnd, trailers, sized, untilClose, done };
    // What reading one batch of bytes led to.
    enum class Next { more, redirected, over };

    HttpStreamReply(QNetworkAccessManager* session, const QNetworkRequest& request, const QByteArray& body);

    void connectToServer();
    void hostFound(const QHostInfo& info);
    void tryNextAddress();
    void attemptConnected(QAbstractSocket* socket);
    void attemptFailed(QAbstractSocket* socket);
    void sendRequest();
    void readSocket();
    void socketClosed();
    void socketFailed();
    Next consume(QByteArrayView bytes);
    Next consumeHead(QByteArrayView bytes);
    Next startBody(QByteArrayView head, QByteArrayView rest);
    bool consumeBody(QByteArrayView bytes);
    // Reads one line into m_line; false while the line has not ended.
    bool takeLine(QByteArrayView& bytes);
    std::optional<Next> followRedirect(const QList<std::pair<QByteArray, QByteArray>>& headers);
    // Notes why the response cannot be read; readSocket() reports it after what came before.
    Next malformed(NetworkError code, const QString& text);
    void saveCookies(const QList<std::pair<QByteArray, QByteArray>>& headers);
    void restartTimeout();
    void fail(NetworkError code, const QString& text);
    void finishBody();
    void dropSocket();

    QPointer<QNetworkAccessManager> m_session;
    QByteArray m_requestBody; // sent again on a redirect
    QNetworkRequest::RedirectPolicy m_redirectPolicy;
    QUrl m_url;
    std::chrono::milliseconds m_timeout { 0 };
    int m_redirectsLeft = maxRedirects;
    QAbstractSocket* m_socket = nullptr; // connected
    int m_lookupId = -1;
    QList<QHostAddress> m_addresses; // not tried yet
    QList<QAbstractSocket*> m_attempts; // still connecting
    QTimer m_nextAddress;
    QTimer m_timer;
    QStringList m_tlsErrors;
    NetworkError m_failure = NoError;
    QString m_failureText;
    bool m_headArrived = false;

    Stage m_stage = Stage::head;
    QByteArray m_head;
    qsizetype m_headScanned = 0;
    qsizetype m_trailerBytes = 0;
    QByteArray m_line;
    qint64 m_remaining = 0; // of the current chunk or of a sized body
    bool m_sawCarriageReturn = false;

    QByteArray m_inbox; // the last bytes read from the socket
    QByteArray m_received; // body bytes not yet read
    qsizetype m_readOffset = 0;
};
