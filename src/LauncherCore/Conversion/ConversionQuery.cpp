/*
 * Reads an amount, a source word and a target word out of a query by cutting it at " in ", " to "
 * or " as ". The separators are tried in that order, and the first that yields all three pieces
 * wins.
 */
#include "LauncherCore/Conversion/ConversionQuery.h"

#include "LauncherCore/Text/BlankTrimming.h"

#include "LauncherCore/Calculator/DecimalNumber.h"
#include "LauncherCore/Conversion/UnitConverter.h"

namespace {

using BlankTrimming::isBlank;

QStringView trimmedBlanks(QStringView text)
{
    return BlankTrimming::trimmed(text);
}

// "5 km to mi" cut at " to " gives left "5 km" and target "mi"; the number ends after "5", leaving
// the source "km".
std::optional<ConversionQuery> splitAt(QStringView text, QStringView separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return std::nullopt;
    const QStringView right = text.sliced(at + separator.size());
    if (right.contains(separator))
        return std::nullopt;

    const QStringView left = trimmedBlanks(text.first(at));
    const QStringView target = trimmedBlanks(right);
    if (target.isEmpty())
        return std::nullopt;
    // A target of several words is only taken when it names a unit, such as "fl oz".
    if (target.contains(u' ') && !UnitConverter::unit(target))
        return std::nullopt;

    qsizetype numberEnd = 0;
    // Only gathers candidate characters; DecimalNumber::read decides whether they form a number.
    // No blank is needed after it, so "5km" splits too.
    while (numberEnd < left.size()
           && (left[numberEnd].isNumber() || left[numberEnd] == u'.' || left[numberEnd] == u'-'))
        ++numberEnd;
    const std::optional<double> amount = DecimalNumber::read(left.first(numberEnd));
    if (!amount)
        return std::nullopt;
    const QStringView source = trimmedBlanks(left.sliced(numberEnd));
    if (source.isEmpty())
        return std::nullopt;
    return ConversionQuery { *amount, source.toString(), target.toString() };
}

} // namespace

std::optional<ConversionQuery> ConversionQuery::parse(QStringView text)
{
    QString lowered = text.toString().toLower();
    const QStringView trimmed = trimmedBlanks(lowered);
    if (trimmed.size() > maximumLength)
        return std::nullopt;
    // "1,000 km" becomes "1000 km". The length was checked with the commas still in.
    const QString cleaned = trimmed.toString().remove(u',');

    // "5 in to cm" fails at " in ", where no source is left beside the 5, then reads at " to ".
    for (const QStringView separator : { QStringView(u" in "), QStringView(u" to "), QStringView(u" as ") }) {
        if (std::optional<ConversionQuery> query = splitAt(cleaned, separator))
            return query;
    }
    return std::nullopt;
}
