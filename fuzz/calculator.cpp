// Any text typed into the search field: evaluate it and show what comes back.
#include "LauncherCore/Calculator/Calculator.h"

#include "FuzzInput.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString query = fuzzText(data, size);
    if (const std::optional<double> value = Calculator::evaluate(query)) {
        if (!std::isfinite(*value))
            std::abort(); // an answer is always a finite number
        if (Calculator::format(*value).isEmpty())
            std::abort();
    }
    return 0;
}
