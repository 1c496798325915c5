// A query and a candidate, split at the first zero character: both ways of scoring must agree, and
// scoring must never read outside either text.
#include "LauncherCore/Search/FuzzyMatcher.h"

#include "FuzzInput.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const qsizetype split = text.indexOf(QChar(0));
    const QString query = split < 0 ? text : text.first(split);
    const QString candidate = split < 0 ? QString() : text.sliced(split + 1);

    const std::optional<FuzzyMatcher::Score> score = FuzzyMatcher::score(query, candidate);
    if (score != FuzzyMatcher::Query(query).score(candidate))
        std::abort();
    // A candidate always matches itself.
    if (!FuzzyMatcher::score(candidate, candidate))
        std::abort();
    return 0;
}
