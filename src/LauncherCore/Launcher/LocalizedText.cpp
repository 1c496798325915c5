/*
 * Turns dates, money and memory sizes into display text for the user's locale, and trims blanks.
 * Dates and amounts go through ICU: the Qt locale becomes an ICU one, ICU formats into its own
 * string, and that is copied back into a QString. An ICU error ends in a plain date or in nothing.
 */
#include "LauncherCore/Launcher/LocalizedText.h"

#include "LauncherCore/FileQuery/ByteCountFormatter.h"
#include "LauncherCore/Text/BlankTrimming.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace {

icu::Locale icuLocale(const QLocale& locale)
{
    return icu::Locale(locale.bcp47Name().toUtf8().constData());
}

QString fromIcu(const icu::UnicodeString& text)
{
    // Both types hold UTF-16 code units, so no conversion is needed; the length is passed because
    // ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

namespace LocalizedText {

QString relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const qint64 seconds = now.secsTo(date); // negative for the past
    const qint64 magnitude = std::abs(seconds);

    struct Step {
        qint64 seconds;
        URelativeDateTimeUnit unit;
    };
    // Largest first; a month and a year counted in average lengths.
    static constexpr Step steps[] = {
        { 365 * 86400, UDAT_REL_UNIT_YEAR }, { 30 * 86400, UDAT_REL_UNIT_MONTH }, { 7 * 86400, UDAT_REL_UNIT_WEEK },
        { 86400, UDAT_REL_UNIT_DAY },        { 3600, UDAT_REL_UNIT_HOUR },        { 60, UDAT_REL_UNIT_MINUTE },
    };
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Units are cut down, not rounded, and count elapsed time, not calendar days: 90 minutes ago
    // is -5400 seconds, 5400 / 3600 gives 1, and the offset becomes -1 hour. 360 days miss the
    // year step and give 12 months.
    for (const Step& step : steps) {
        if (magnitude >= step.seconds) {
            unit = step.unit;
            offset = double(magnitude / step.seconds);
            break;
        }
    }
    if (unit == UDAT_REL_UNIT_SECOND)
        offset = double(magnitude);
    if (seconds < 0)
        offset = -offset;

    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    if (U_SUCCESS(status))
        formatter.format(offset, unit, text, status);
    // Covers a failed constructor as well as a failed format, since both report through the same
    // status.
    if (U_FAILURE(status))
        return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    return fromIcu(text);
}

std::optional<QString> currency(double amount, const QString& code, const QLocale& locale)
{
    const QString upper = code.toUpper();
    // Measured after uppercasing, which can change the length of a string; an empty code ends here
    // too.
    if (upper.size() != 3)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Kept in a local so that the pointer handed to ICU stays valid.
    const std::u16string iso = upper.toStdU16String();
    const icu::CurrencyUnit unit(iso.c_str(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    const icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(icuLocale(locale)).unit(unit).formatDouble(amount, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status) || text.isEmpty())
        return std::nullopt;
    return fromIcu(text);
}

QString memory(qint64 bytes, const QLocale& locale)
{
    return ByteCountFormatter::memoryStyle(bytes, locale);
}

QString trimmedSpaces(const QString& text)
{
    return BlankTrimming::trimmed(text).toString();
}

} // namespace LocalizedText
