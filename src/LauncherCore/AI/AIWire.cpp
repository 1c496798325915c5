/*
 * Gives meaning to the payload of one streamed event in either of two provider dialects, and draws
 * a readable message from the body of a failed response. Both decode functions end in
 * decodePayload, which settles the final marker and non-object text by bytes alone, then an error
 * object in either dialect, then the fields of the dialect at hand. An error travels as the
 * unexpected side of the result. What is not understood becomes nothing(), so an unfamiliar event
 * does not end an answer.
 */
#include "LauncherCore/AI/AIWire.h"

#include "LauncherCore/Text/Graphemes.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>

#include <simdjson.h>

namespace {

// Bounds only the raw-body fallback of errorMessage; a message found inside JSON is returned at
// full length.
constexpr int errorMessageCharacters = 200;

// Makes a copy, which the result needs: simdjson's views point into the parser's buffers, and the
// next parse on this thread overwrites them.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

namespace AIWire {

std::expected<Decoded, AIError> decode(const SSEEvent& event, AIProvider::Kind kind)
{
    // The temporary bytes live until the call returns, which is enough because the result owns its
    // strings.
    return decodePayload(event.data.toUtf8(), kind);
}

std::expected<Decoded, AIError> decodePayload(QByteArrayView payload, AIProvider::Kind kind)
{
    while (!payload.isEmpty() && (payload.front() == ' ' || payload.front() == '\t'))
        payload = payload.sliced(1);
    while (!payload.isEmpty() && (payload.back() == ' ' || payload.back() == '\t'))
        payload.chop(1);
    // Tested before the '{' check, which would drop this marker as non-JSON.
    if (payload == "[DONE]")
        return Decoded::done();
    // Keep-alive text and malformed lines are skipped; most lines are not JSON objects at all.
    if (payload.isEmpty() || payload.front() != '{')
        return Decoded::nothing();

    // Every event of an answer passes here, so it is parsed with simdjson; one parser per
    // thread keeps its buffers from event to event.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::object object;
    // The last argument lets simdjson copy the payload into a padded buffer: it may read past the
    // end of its input, and a view promises no room there.
    if (parser.parse(payload.data(), size_t(payload.size()), true).get(object) != simdjson::SUCCESS)
        return Decoded::nothing();

    // An "error" that is null or a plain string fails this conversion, and the event is then read
    // as an ordinary one.
    if (simdjson::dom::object error; object["error"].get(error) == simdjson::SUCCESS) {
        std::string_view message;
        if (error["message"].get(message) == simdjson::SUCCESS)
            return std::unexpected(AIError::http(0, text(message)));
        return std::unexpected(AIError::http(0, QStringLiteral("Provider error")));
    }
    if (kind == AIProvider::Kind::openAICompatible) {
        simdjson::dom::array choices;
        simdjson::dom::object first;
        simdjson::dom::object delta;
        std::string_view content;
        // For an empty choices array at(0) reports an error instead of reaching past the end, so
        // such a chunk is skipped.
        if (object["choices"].get(choices) != simdjson::SUCCESS || choices.at(0).get(first) != simdjson::SUCCESS)
            return Decoded::nothing();
        // The last chunk may carry both the last text and the finish reason.
        std::string_view finishReason;
        // A null finish_reason is not a string and counts as unfinished. Content "Hi" with "stop"
        // gives chunk("Hi", true), with null chunk("Hi", false); empty content with "stop" gives
        // stopped().
        const bool finished = first["finish_reason"].get(finishReason) == simdjson::SUCCESS && !finishReason.empty();
        if (first["delta"].get(delta) != simdjson::SUCCESS || delta["content"].get(content) != simdjson::SUCCESS
            || content.empty())
            return finished ? Decoded::stopped() : Decoded::nothing();
        return Decoded::chunk(text(content), finished);
    }
    std::string_view type;
    if (object["type"].get(type) != simdjson::SUCCESS)
        return Decoded::nothing();
    simdjson::dom::object delta;
    const bool hasDelta = object["delta"].get(delta) == simdjson::SUCCESS;
    if (type == "content_block_delta") {
        std::string_view deltaType;
        std::string_view deltaText;
        if (hasDelta && delta["type"].get(deltaType) == simdjson::SUCCESS && deltaType == "text_delta"
            && delta["text"].get(deltaText) == simdjson::SUCCESS)
            return Decoded::chunk(text(deltaText));
        return Decoded::nothing();
    }
    if (type == "message_delta") {
        std::string_view stopReason;
        if (!hasDelta || delta["stop_reason"].get(stopReason) != simdjson::SUCCESS || stopReason.empty())
            return Decoded::nothing();
        // refused() leaves `complete` false, unlike stopped(), so the two must be told apart by
        // kind.
        return stopReason == "refusal" ? Decoded::refused() : Decoded::stopped();
    }
    if (type == "message_stop")
        return Decoded::done();
    return Decoded::nothing();
}

QString errorMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue error = object.value("error");
        // The nested message wins over a top-level one. {"error":"x","message":"Bad key"} gives
        // "Bad key", since a string is no error object; {"error":"x"} alone falls through to the
        // raw body.
        if (error.isObject() && error.toObject().value("message").isString())
            return error.toObject().value("message").toString();
        if (object.value("message").isString())
            return object.value("message").toString();
    }
    return Graphemes::left(QString::fromUtf8(body), errorMessageCharacters);
}

} // namespace AIWire
