#include "LauncherCore/AI/AIStream.h"

#include "LauncherCore/Text/Graphemes.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A success stream's single line may be long (a big JSON event), but never without bound.
constexpr qsizetype maxEventLineBytes = 16 * 1024 * 1024;
// Enough of a body that is no event stream to name what it is.
constexpr qsizetype unstreamedBytes = 4 * AIWire::errorTextCharacters;
// After the answer's last event the body usually ends at once; a transfer aborted before that
// closes a connection the next answer could have used.
constexpr auto bodyEndGrace = std::chrono::seconds(1);

} // namespace

AIStream::AIStream(QNetworkAccessManager* session, AIProvider::Kind kind, Redact redact,
                   std::expected<AIWire::ChatRequest, AIClientError> request, QObject* parent)
    : QObject(parent), m_session(session), m_kind(kind), m_redact(std::move(redact)), m_request(std::move(request))
{
}

AIStream::~AIStream()
{
    stopTransfer();
}

void AIStream::cancel()
{
    m_over = true;
    stopTransfer();
}

void AIStream::start()
{
    if (m_over)
        return;
    if (!m_request)
        return end(m_request.error());
    m_reply = m_session->post(m_request->request, m_request->body);
    m_request->body.clear();
    connect(m_reply, &QNetworkReply::readyRead, this, &AIStream::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &AIStream::replyFinished);
}

int AIStream::httpStatus() const
{
    return m_status;
}

void AIStream::readStatus()
{
    if (m_status >= 0 || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_status = status.toInt();
}

void AIStream::readAvailable()
{
    if (m_over || !m_reply)
        return;
    // A consumer that spins an event loop inside its chunk slot must not pull the buffer from
    // under the loop below: bytes arriving meanwhile are read when that loop is done.
    if (m_reading)
        return;
    m_reading = true;
    QPointer<AIStream> self(this);
    while (m_reply && m_reply->bytesAvailable() > 0) {
        if (!splitLines() || !self)
            return;
    }
    m_reading = false;
    if (m_finishedWhileReading) {
        m_finishedWhileReading = false;
        replyFinished();
    }
}

bool AIStream::splitLines()
{
    readStatus();
    // Straight after the partial line: no buffer of its own for every read.
    const qsizetype kept = m_partialLine.size();
    const qint64 available = m_reply->bytesAvailable();
    m_partialLine.resize(kept + available);
    const qint64 read = m_reply->read(m_partialLine.data() + kept, available);
    m_partialLine.resize(kept + std::max<qint64>(read, 0));
    const char* const bytes = m_partialLine.constData();
    const char* const bufferEnd = bytes + m_partialLine.size();
    const char* start = bytes;
    while (start < bufferEnd) {
        // Lines end at a line feed, a carriage return or both.
        const char* lineFeed = static_cast<const char*>(memchr(start, '\n', size_t(bufferEnd - start)));
        const char* searchEnd = lineFeed ? lineFeed : bufferEnd;
        const char* carriageReturn = static_cast<const char*>(memchr(start, '\r', size_t(searchEnd - start)));
        const char* lineEnd = carriageReturn ? carriageReturn : lineFeed;
        if (!lineEnd)
            break;
        // Empty lines, also the halves of "\r\n", carry no meaning.
        if (lineEnd > start && !handleLine(QByteArrayView(start, lineEnd - start)))
            return false;
        start = lineEnd + 1;
    }
    m_partialLine.remove(0, start - bytes);

    const bool success = httpStatus() == 200;
    const qsizetype limit = success ? maxEventLineBytes : AIWire::maxReadBytes;
    if (m_partialLine.size() > limit) {
        if (success) {
            end(AIError::badResponse());
            return false;
        }
        // An error body without line breaks is cut here rather than held whole.
        const QByteArray cut = m_partialLine.left(limit);
        m_partialLine.clear();
        if (handleLine(cut))
            failWithCollectedError();
        return false;
    }
    return true;
}

bool AIStream::handleLine(QByteArrayView line)
{
    return httpStatus() == 200 ? handleEventLine(line) : handleErrorLine(QString::fromUtf8(line));
}

bool AIStream::handleEventLine(QByteArrayView line)
{
    const std::optional<QByteArrayView> payload = m_parser.feedBytes(line);
    if (!payload) {
        if (!m_sawEvent && m_unstreamed.size() < unstreamedBytes)
            m_unstreamed += line.first(std::min(line.size(), unstreamedBytes - m_unstreamed.size()));
        return true;
    }
    m_sawEvent = true;
    const std::expected<AIWire::Decoded, AIError> decoded = AIWire::decodePayload(*payload, m_kind);
    if (!decoded) {
        end(decoded.error());
        return false;
    }
    m_complete = m_complete || decoded->complete;
    switch (decoded->kind) {
    case AIWire::Decoded::Kind::text: {
        // The consumer may cancel, or even delete this stream, from its slot.
        QPointer<AIStream> self(this);
        emit chunk(decoded->text);
        return self && !m_over;
    }
    case AIWire::Decoded::Kind::nothing:
        return true;
    case AIWire::Decoded::Kind::done:
        end(std::nullopt);
        return false;
    case AIWire::Decoded::Kind::refused:
        end(AIError::refused());
        return false;
    }
    return true;
}

bool AIStream::handleErrorLine(const QString& line)
{
    m_errorText += line;
    m_errorCharacters += Graphemes::count(line);
    if (m_errorCharacters < AIWire::errorTextCharacters)
        return true;
    failWithCollectedError();
    return false;
}

void AIStream::failWithCollectedError()
{
    end(AIError::http(httpStatus(), AIWire::errorMessage(m_errorText.toUtf8())));
}

void AIStream::replyFinished()
{
    if (m_over || !m_reply)
        return;
    if (m_reading) {
        m_finishedWhileReading = true;
        return;
    }
    const QNetworkReply::NetworkError error = m_reply->error();
    // Errors below 200 are the connection's and the proxy's; a response that is no HTTP is one too.
    if (error != QNetworkReply::NoError
        && (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure)) {
        // We never abort a live reply ourselves without ending first, so a cancel here is the
        // transfer time-out.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            return end(AIClientError::timedOut());
        return end(AIClientError::transport(m_reply->errorString()));
    }
    readStatus();
    const int status = httpStatus();
    if (status < 0)
        return end(AIError::badResponse());
    // Whatever arrived with the end, and a last line without a line break.
    QPointer<AIStream> self(this);
    readAvailable();
    if (!self || m_over)
        return;
    if (!m_partialLine.isEmpty()) {
        const QByteArray last = m_partialLine;
        m_partialLine.clear();
        if (!handleLine(last))
            return;
    }
    if (status != 200)
        return failWithCollectedError();
    if (m_complete)
        return end(std::nullopt);
    if (!m_sawEvent) {
        // A server that ignored the stream request, or a wrong address answered by a web page.
        const QString type = QString::fromLatin1(m_reply->rawHeader("Content-Type"))
                                 .section(QLatin1Char(';'), 0, 0)
                                 .trimmed();
        return end(AIError::notEventStream(type, AIWire::errorMessage(m_unstreamed)));
    }
    end(AIError::cutOff());
}

void AIStream::end(const std::optional<AIClientError>& error)
{
    if (m_over)
        return;
    m_over = true;
    if (!error) {
        releaseTransfer();
        return emit finished();
    }
    stopTransfer();
    // Providers sometimes quote the request back; the key must not reach an error text.
    AIClientError shown = *error;
    if (error->kind() == AIClientError::Kind::transport)
        shown = AIClientError::transport(m_redact(error->description()));
    else if (error->aiError() && error->aiError()->kind() == AIError::Case::http)
        shown = AIError::http(error->aiError()->status(), m_redact(error->aiError()->message()));
    else if (error->aiError() && error->aiError()->kind() == AIError::Case::notEventStream)
        shown = AIError::notEventStream(error->aiError()->contentType(), m_redact(error->aiError()->message()));
    emit failed(shown);
}

QNetworkReply* AIStream::takeReply()
{
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    if (reply)
        disconnect(reply, nullptr, this, nullptr);
    return reply;
}

void AIStream::stopTransfer()
{
    if (QNetworkReply* reply = takeReply()) {
        reply->abort();
        reply->deleteLater();
    }
}

void AIStream::releaseTransfer()
{
    QNetworkReply* reply = takeReply();
    if (!reply)
        return;
    if (reply->isFinished())
        return reply->deleteLater();
    // What still comes is not read; the reply goes with the body's end, or is cut off.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QTimer::singleShot(bodyEndGrace, reply, [reply] {
        reply->abort();
        reply->deleteLater();
    });
}
