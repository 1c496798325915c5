#pragma once

#include "LauncherCore/AI/AIClientError.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/AI/SSEEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkRequest>
#include <QString>

#include <expected>

// What travels between the program and a provider: the request of one answer and the meaning
// of the events that come back. The client builds requests, the stream reads answers; both
// use these.
namespace AIWire {

struct ChatRequest {
    QNetworkRequest request;
    QByteArray body;
};

// What one event of an answer stream means.
struct Decoded {
    enum class Kind { text, done, refused, nothing };
    Kind kind = Kind::nothing;
    QString text; // Kind::text
    // The event carries the dialect's stop reason (a finish reason, a stop reason): the
    // answer is whole, and the body may end without the final marker.
    bool complete = false;

    static Decoded chunk(const QString& text, bool complete = false) { return { Kind::text, text, complete }; }
    static Decoded done() { return { Kind::done, {}, true }; }
    static Decoded refused() { return { Kind::refused, {} }; }
    static Decoded nothing() { return { Kind::nothing, {} }; }
    static Decoded stopped() { return { Kind::nothing, {}, true }; }
    bool operator==(const Decoded&) const = default;
};

// Error bodies and model lists are read up to this size, and never held whole beyond it.
inline constexpr qsizetype maxReadBytes = 1024 * 1024;
// The collected error text stops after the line with which it reaches this many characters.
inline constexpr qsizetype errorTextCharacters = 4001;

std::expected<Decoded, AIError> decode(const SSEEvent& event, AIProvider::Kind kind);
// The same for a data payload still in UTF-8 bytes, as the stream reads it.
std::expected<Decoded, AIError> decodePayload(QByteArrayView payload, AIProvider::Kind kind);
// A readable message from a failed response's body.
QString errorMessage(const QByteArray& body);

} // namespace AIWire
