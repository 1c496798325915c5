// A query and a candidate, split at the first zero byte: both ways of scoring must agree, and
// scoring must never read outside either text.
#include "LauncherCore/Search/FuzzyMatcher.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const std::size_t split = zero ? std::size_t(static_cast<const char*>(zero) - bytes) : size;
    const QString query = QString::fromUtf8(bytes, qsizetype(split));
    const QString candidate = split < size ? QString::fromUtf8(bytes + split + 1, qsizetype(size - split - 1)) : QString();

    const std::optional<FuzzyMatcher::Score> score = FuzzyMatcher::score(query, candidate);
    if (score != FuzzyMatcher::Query(query).score(candidate))
        std::abort();
    // A candidate always matches itself.
    if (!FuzzyMatcher::score(candidate, candidate))
        std::abort();
    return 0;
}
