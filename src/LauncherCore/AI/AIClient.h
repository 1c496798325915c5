#pragma once

#include "LauncherCore/AI/AIClientError.h"
#include "LauncherCore/AI/AIMessage.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/AI/AIWire.h"
#include "LauncherCore/AI/SSEEvent.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class AIStream;
class QNetworkAccessManager;
class QObject;

// The HTTP client of the AI feature, bound to one provider and one API key. It holds no state
// of its own: every call builds a fresh request, so callers make one whenever they need it.
// Requests run on `session`, which must live in the calling thread; the HTTP transfer itself runs
// on the network layer's own thread, and answers to the same host reuse its connections.
class AIClient {
public:
    using Decoded = AIWire::Decoded;
    using ChatRequest = AIWire::ChatRequest;

    using ModelsResult = std::expected<QStringList, AIClientError>;
    using ModelsCallback = std::function<void(const ModelsResult&)>;

    static constexpr auto chatTransferTimeout = std::chrono::seconds(600); // between pieces of data
    static constexpr auto modelsTransferTimeout = std::chrono::seconds(60);
    static constexpr qsizetype maxReadBytes = AIWire::maxReadBytes;
    static constexpr qsizetype errorTextCharacters = AIWire::errorTextCharacters;

    AIClient(AIProvider provider, std::optional<QString> apiKey, QNetworkAccessManager* session = sharedSession());

    // Replaces the transfer time-outs (chat, model list); for callers that cannot wait minutes.
    void setTransferTimeouts(std::chrono::milliseconds chat, std::chrono::milliseconds models);

    // One network session per thread, made on first use and kept for the thread's life.
    static QNetworkAccessManager* sharedSession();
    // Anthropic-dialect models for which the request asks the server for a fallback model.
    static const QSet<QString>& fallbackModels();

    const AIProvider& provider() const { return m_provider; }
    QNetworkAccessManager* session() const { return m_session; }

    // The POST request of one answer, or why none can be made (no key, no URL).
    std::expected<ChatRequest, AIClientError> makeChatRequest(const QString& model, const std::optional<QString>& system,
                                                              const QList<AIMessage>& messages) const;

    // Starts one answer and returns at once. The request goes out when control returns to the
    // event loop, so connect to the stream's signals right away. Every failure, also a missing
    // key, arrives through the stream. Owned by `parent` when given; delete it to stop.
    AIStream* stream(const QString& model, const std::optional<QString>& system, const QList<AIMessage>& messages,
                     QObject* parent = nullptr) const;

    // Asks for the provider's model ids, sorted. `done` runs once on the calling thread unless
    // `context` is destroyed first, which also aborts the request.
    void listModels(QObject* context, ModelsCallback done) const;

    static std::expected<Decoded, AIError> decode(const SSEEvent& event, AIProvider::Kind kind)
    {
        return AIWire::decode(event, kind);
    }
    static std::expected<Decoded, AIError> decodePayload(QByteArrayView payload, AIProvider::Kind kind)
    {
        return AIWire::decodePayload(payload, kind);
    }
    static QString errorMessage(const QByteArray& body) { return AIWire::errorMessage(body); }
    // The ids of a model-list body, "models/" removed, sorted.
    static ModelsResult parseModelList(const QByteArray& body);

    // Replaces every occurrence of this client's key in a text that may be shown or logged.
    QString redacted(const QString& text) const;

private:
    std::optional<QNetworkRequest> requestFor(const QString& path) const;
    std::expected<void, AIClientError> authorize(QNetworkRequest& request) const;
    QString trimmedKey() const;

    AIProvider m_provider;
    std::optional<QString> m_apiKey;
    QNetworkAccessManager* m_session;
    std::chrono::milliseconds m_chatTimeout = chatTransferTimeout;
    std::chrono::milliseconds m_modelsTimeout = modelsTransferTimeout;
};
