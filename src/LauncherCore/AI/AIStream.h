#pragma once

#include "LauncherCore/AI/AIClientError.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/AI/AIWire.h"
#include "LauncherCore/AI/SSEParser.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// One streamed answer: text chunks in order as their lines arrive, then exactly one of
// finished() or failed(). It finishes only when the dialect says the answer is whole; a body
// that ends before that fails, after the chunks it did deliver. Cancelling or deleting the
// stream aborts the transfer; after that it emits nothing more. Once the answer is whole, the
// rest of its body runs out unread (for a second at most), so that its connection serves the next.
class AIStream : public QObject {
    Q_OBJECT
public:
    // Hides the API key in texts that may be shown.
    using Redact = std::function<QString(const QString&)>;

    // An answer to `request` of a provider of `kind`, sent on `session` once start() runs.
    AIStream(QNetworkAccessManager* session, AIProvider::Kind kind, Redact redact,
             std::expected<AIWire::ChatRequest, AIClientError> request, QObject* parent);
    ~AIStream() override;

    void start();

    void cancel();
    // True once the answer ended, failed or was cancelled.
    bool isOver() const { return m_over; }

signals:
    void chunk(const QString& text);
    void finished();
    void failed(const AIClientError& error);

private:
    void readAvailable();
    // Reads what the reply holds and handles its complete lines; false once the stream ended.
    bool splitLines();
    void replyFinished();
    // Handles one complete line; false once the stream has ended.
    bool handleLine(QByteArrayView line);
    bool handleEventLine(QByteArrayView line);
    bool handleErrorLine(const QString& line);
    void failWithCollectedError();
    void end(const std::optional<AIClientError>& error);
    // The reply, no longer connected to this stream; null once taken.
    QNetworkReply* takeReply();
    void stopTransfer();
    // Lets a transfer whose answer is whole run to its end, unread, so its connection stays usable.
    void releaseTransfer();
    int httpStatus() const;
    void readStatus();

    QNetworkAccessManager* m_session;
    AIProvider::Kind m_kind;
    Redact m_redact;
    std::expected<AIWire::ChatRequest, AIClientError> m_request;
    QPointer<QNetworkReply> m_reply;
    SSEParser m_parser;
    QByteArray m_partialLine;
    QString m_errorText;
    qsizetype m_errorCharacters = 0;
    // A success body is an answer only once an event arrived; until then its lines are kept (up
    // to a bound) to say what came back instead.
    bool m_sawEvent = false;
    QByteArray m_unstreamed;
    // The dialect said the answer is whole; without that, the body's end cuts it off.
    bool m_complete = false;
    int m_status = -1; // known once the response head has arrived
    bool m_over = false;
    bool m_reading = false;
    bool m_finishedWhileReading = false;
};
