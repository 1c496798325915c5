#include "FuzzInput.h"

#include "LauncherCore/Scripts/ScriptHeader.h"

// Any file text gives a header with a non-empty title, or none; a placeholder is never empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<ScriptHeader> header = ScriptHeader::parse(fuzzText(data, size));
    if (header && header->title.isEmpty())
        __builtin_trap();
    if (header && header->argumentPlaceholder && header->argumentPlaceholder->isEmpty())
        __builtin_trap();
    return 0;
}
