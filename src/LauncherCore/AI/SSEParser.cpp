/*
 * Recognises "event:" and "data:" lines by their prefix and returns the payload of the latter.
 * feed only converts to and from UTF-8 around feedBytes, so both share the same pending event
 * name.
 */
#include "LauncherCore/AI/SSEParser.h"

namespace {

QByteArrayView trimSpacesAndTabs(QByteArrayView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

std::optional<SSEEvent> SSEParser::feed(const QString& line)
{
    // Must be a named local: the returned payload is a view into these bytes.
    const QByteArray bytes = line.toUtf8();
    const std::optional<QByteArrayView> data = feedBytes(bytes);
    if (!data)
        return std::nullopt;
    return SSEEvent { lastEventName(), QString::fromUtf8(*data) };
}

std::optional<QByteArrayView> SSEParser::feedBytes(QByteArrayView line)
{
    if (line.startsWith("event:")) {
        m_event = trimSpacesAndTabs(line.sliced(6)).toByteArray();
        return std::nullopt;
    }
    if (line.startsWith("data:")) {
        m_lastEvent = std::move(m_event);
        // Moving from an optional leaves it engaged; without the reset, the next data line would
        // still carry a name.
        m_event.reset();
        return trimSpacesAndTabs(line.sliced(5));
    }
    return std::nullopt;
}

std::optional<QString> SSEParser::lastEventName() const
{
    if (!m_lastEvent)
        return std::nullopt;
    return QString::fromUtf8(*m_lastEvent);
}
