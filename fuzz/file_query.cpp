#include "FuzzInput.h"

#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/FileQuery/FileQueryMatcher.h"

// Any typed text parses to some query; its predicate, summary and matcher work, and parsing the
// same text at the same instant gives an equal query.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QDateTime now(QDate(2025, 3, 10), QTime(15, 30), Qt::UTC);
    const QString text = fuzzText(data, size);
    const FileQuery query = FileQuery::parse(text, now, QTimeZone::utc());
    if (!(query == FileQuery::parse(text, now, QTimeZone::utc())))
        __builtin_trap();
    if (query.minBytes && *query.minBytes < 0)
        __builtin_trap();
    if (query.maxBytes && *query.maxBytes < 0)
        __builtin_trap();
    if (query.predicate().isEmpty())
        __builtin_trap();
    if (query.isEmpty() && !query.summary().isEmpty())
        __builtin_trap();
    (void)FileQuery::bytes(text);
    const FileQueryMatcher matcher(query);
    (void)matcher.matches(FileQueryMatcher::Facts { QStringLiteral("/home/u/Screenshots/") + text.left(64), false, 4096, now });
    return 0;
}
