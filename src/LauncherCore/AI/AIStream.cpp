#include "LauncherCore/AI/AIStream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextBoundaryFinder>

namespace {

// A success stream's single line may be long (a big JSON event), but never without bound.
constexpr qsizetype maxEventLineBytes = 16 * 1024 * 1024;

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

AIStream::AIStream(const AIClient& client, std::expected<AIClient::ChatRequest, AIClientError> request, QObject* parent)
    : QObject(parent), m_client(client), m_request(std::move(request))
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
    m_reply = m_client.session()->post(m_request->request, m_request->body);
    m_request->body.clear();
    connect(m_reply, &QNetworkReply::readyRead, this, &AIStream::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &AIStream::replyFinished);
}

int AIStream::httpStatus() const
{
    const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    return status.isValid() ? status.toInt() : -1;
}

void AIStream::readAvailable()
{
    if (m_over || !m_reply)
        return;
    m_partialLine += m_reply->readAll();
    qsizetype start = 0;
    const qsizetype size = m_partialLine.size();
    const char* bytes = m_partialLine.constData();
    for (qsizetype i = 0; i < size; ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        // Empty lines, also the halves of "\r\n", carry no meaning.
        if (i > start && !handleLine(QByteArray(bytes + start, i - start)))
            return;
        start = i + 1;
    }
    m_partialLine.remove(0, start);

    const bool success = httpStatus() == 200;
    const qsizetype limit = success ? maxEventLineBytes : AIClient::maxReadBytes;
    if (m_partialLine.size() > limit) {
        if (success)
            return end(AIError::badResponse());
        // An error body without line breaks is cut here rather than held whole.
        const QByteArray cut = m_partialLine.left(limit);
        m_partialLine.clear();
        if (handleLine(cut))
            failWithCollectedError();
    }
}

bool AIStream::handleLine(const QByteArray& line)
{
    const QString text = QString::fromUtf8(line);
    return httpStatus() == 200 ? handleEventLine(text) : handleErrorLine(text);
}

bool AIStream::handleEventLine(const QString& line)
{
    const std::optional<SSEEvent> event = m_parser.feed(line);
    if (!event)
        return true;
    const std::expected<AIClient::Decoded, AIError> decoded = AIClient::decode(*event, m_client.provider().kind);
    if (!decoded) {
        end(decoded.error());
        return false;
    }
    switch (decoded->kind) {
    case AIClient::Decoded::Kind::text: {
        // The consumer may cancel, or even delete this stream, from its slot.
        QPointer<AIStream> self(this);
        emit chunk(decoded->text);
        return self && !m_over;
    }
    case AIClient::Decoded::Kind::nothing:
        return true;
    case AIClient::Decoded::Kind::done:
        end(std::nullopt);
        return false;
    case AIClient::Decoded::Kind::refused:
        end(AIError::refused());
        return false;
    }
    return true;
}

bool AIStream::handleErrorLine(const QString& line)
{
    m_errorText += line;
    m_errorCharacters += characterCount(line);
    if (m_errorCharacters < AIClient::errorTextCharacters)
        return true;
    failWithCollectedError();
    return false;
}

void AIStream::failWithCollectedError()
{
    end(AIError::http(httpStatus(), AIClient::errorMessage(m_errorText.toUtf8())));
}

void AIStream::replyFinished()
{
    if (m_over || !m_reply)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
        // We never abort a live reply ourselves without ending first, so a cancel here is the
        // transfer time-out.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            return end(AIClientError::timedOut());
        return end(AIClientError::transport(m_reply->errorString()));
    }
    const int status = httpStatus();
    if (status < 0)
        return end(AIError::badResponse());
    // Whatever arrived with the end, and a last line without a line break.
    readAvailable();
    if (m_over)
        return;
    if (!m_partialLine.isEmpty()) {
        const QByteArray last = m_partialLine;
        m_partialLine.clear();
        if (!handleLine(last))
            return;
    }
    if (status != 200)
        return failWithCollectedError();
    end(std::nullopt);
}

void AIStream::end(const std::optional<AIClientError>& error)
{
    if (m_over)
        return;
    m_over = true;
    stopTransfer();
    if (!error)
        return emit finished();
    // Providers sometimes quote the request back; the key must not reach an error text.
    AIClientError shown = *error;
    if (error->kind() == AIClientError::Kind::transport)
        shown = AIClientError::transport(m_client.redacted(error->description()));
    else if (error->aiError() && error->aiError()->kind() == AIError::Case::http)
        shown = AIError::http(error->aiError()->status(), m_client.redacted(error->aiError()->message()));
    emit failed(shown);
}

void AIStream::stopTransfer()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}
