#include "LauncherCore/AI/SSEParser.h"

namespace {

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace

std::optional<SSEEvent> SSEParser::feed(const QString& line)
{
    if (line.startsWith(QLatin1String("event:"))) {
        m_event = trimSpacesAndTabs(QStringView(line).mid(6));
        return std::nullopt;
    }
    if (line.startsWith(QLatin1String("data:"))) {
        SSEEvent event { std::move(m_event), trimSpacesAndTabs(QStringView(line).mid(5)) };
        m_event.reset();
        return event;
    }
    return std::nullopt;
}
