// Any text typed into the search field: read it as a conversion and run the unit converter and
// the currency-code lookup on what comes back.
#include "LauncherCore/Calculator/Calculator.h"
#include "LauncherCore/Conversion/ConversionQuery.h"
#include "LauncherCore/Conversion/CurrencyConverter.h"
#include "LauncherCore/Conversion/UnitConverter.h"

#include "FuzzInput.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const std::optional<ConversionQuery> query = ConversionQuery::parse(text);
    if (!query)
        return 0;
    if (query->from.isEmpty() || query->to.isEmpty())
        std::abort(); // both words are always present
    if (const std::optional<UnitConverter::Result> result = UnitConverter::convert(*query)) {
        if (!std::isfinite(result->value) || result->label.isEmpty())
            std::abort();
        Calculator::format(result->value);
    }
    CurrencyConverter::code(query->from);
    CurrencyConverter::code(query->to);
    return 0;
}
