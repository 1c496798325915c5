#include "LauncherCore/AI/AIConversation.h"

#include "LauncherCore/Storage/JSONCoding.h"
#include "LauncherCore/Text/BlankTrimming.h"
#include "LauncherCore/Text/Graphemes.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace {

constexpr int longTitleCharacters = 61; // this many characters or more get shortened
constexpr int shortenedTitleCharacters = 57;

std::optional<QDateTime> decodeInternetDate(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(json.toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString encodeInternetDate(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

} // namespace

QString AIConversation::titleFor(const QString& question)
{
    // A carriage return ends a line too, so text pasted with CRLF endings gets no stray "\r".
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const QStringList pieces = question.split(lineBreak, Qt::SkipEmptyParts);
    // No piece means the text holds line breaks only: nothing to title by.
    const QString line = pieces.isEmpty() ? QString() : BlankTrimming::trimmed(pieces.first()).toString();
    // Characters as a person counts them, so an emoji or an accented letter counts once.
    if (Graphemes::longerThan(line, longTitleCharacters - 1))
        return Graphemes::left(line, shortenedTitleCharacters) + QStringLiteral("…");
    if (line.isEmpty())
        return QStringLiteral("Image question");
    return line;
}

QJsonObject AIConversation::toJson() const
{
    return {
        { "id", JsonUuid::encode(id) },
        { "title", title },
        { "agentID", agentID },
        { "messages", JsonCoder<QList<AIMessage>>::encode(messages) },
        { "updatedAt", encodeInternetDate(updatedAt) },
    };
}

std::optional<AIConversation> AIConversation::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto id = JsonUuid::decode(object.value("id"));
    const auto title = JsonCoder<QString>::decode(object.value("title"));
    const auto agentID = JsonCoder<QString>::decode(object.value("agentID"));
    const auto messages = JsonCoder<QList<AIMessage>>::decode(object.value("messages"));
    const auto updatedAt = decodeInternetDate(object.value("updatedAt"));
    if (!id || !title || !agentID || !messages || !updatedAt)
        return std::nullopt;
    return AIConversation { *id, *title, *agentID, *messages, *updatedAt };
}

size_t qHash(const AIConversation& conversation, size_t seed)
{
    return qHashMulti(seed, conversation.id, conversation.title, conversation.agentID, conversation.messages,
                      conversation.updatedAt);
}
