/*
 * Feeds SSEParser one line at a time and checks which lines yield an event, under which name and
 * with what data.
 */
#include "LauncherCore/AI/SSEParser.h"

#include <gtest/gtest.h>

namespace {

TEST(SSEParserTest, DataLinesAreEventsCarryingTheLastEventName)
{
    // One parser runs through all steps, so their order matters: the second event line replaces
    // message_start, and the data line after it uses up content_block_delta. An empty data line
    // still yields an event, with empty data.
    SSEParser parser;
    const struct {
        const char* line;
        std::optional<SSEEvent> expected;
    } steps[] = {
        { "event: message_start", std::nullopt },
        { "event:\tcontent_block_delta  ", std::nullopt },
        { "data:  {\"a\":1}\t", SSEEvent { QString("content_block_delta"), "{\"a\":1}" } },
        // The name was used up by the data line before.
        { "data:{\"b\":2}", SSEEvent { std::nullopt, "{\"b\":2}" } },
        { "", std::nullopt },
        { ": keep-alive comment", std::nullopt },
        { "id: 7", std::nullopt },
        { "retry: 1000", std::nullopt },
        { "Data: upper case is another field", std::nullopt },
        { " data: leading space is another field", std::nullopt },
        { "event: ping", std::nullopt },
        { "data: [DONE]", SSEEvent { QString("ping"), "[DONE]" } },
        { "data:", SSEEvent { std::nullopt, "" } },
    };
    for (const auto& step : steps)
        EXPECT_EQ(parser.feed(step.line), step.expected) << step.line;
}

} // namespace
