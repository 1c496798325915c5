/*
 * Expands the placeholders in a snippet's text and works out where the caret belongs. The text is
 * scanned from brace to brace, with literal stretches and replacements appended to one result
 * string. Date and time texts come from ICU, with Qt's own formats standing in when ICU reports a
 * failure. The caret is noted as a position in the result while scanning and turned into a
 * distance from the end once the result is complete.
 */
#include "LauncherCore/Snippets/SnippetRenderer.h"

#include "LauncherCore/Text/Graphemes.h"

#include <QUuid>

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <array>
#include <memory>

namespace {

// Lets unique_ptr close the ICU formatter on every return path.
struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// ICU names locales in its own form, such as en_US for the language tag en-US. If the conversion
// fails, Qt's name is used, which also joins language and territory with an underscore.
QString icuLocaleID(const QLocale& locale)
{
    std::array<char, ULOC_FULLNAME_CAPACITY> id {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(locale.bcp47Name().toLatin1().constData(), id.data(), static_cast<int32_t>(id.size()), nullptr,
                        &status);
    return U_SUCCESS(status) ? QString::fromLatin1(id.data()) : locale.name();
}

// CLDR styles through ICU, the locale data the platform formatters use; Qt offers no medium style.
std::optional<QString> formatWithICU(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const QString& pattern,
                                     const QDateTime& now, const QLocale& locale, const QTimeZone& timeZone)
{
    const QByteArray localeID = icuLocaleID(locale).toLatin1();
    const QString zone = QString::fromLatin1(timeZone.id());
    UErrorCode status = U_ZERO_ERROR;
    // Lengths are passed explicitly for zone and pattern. The pattern is given only for the
    // UDAT_PATTERN style; with the other styles it is empty and goes in as null.
    std::unique_ptr<UDateFormat, DateFormatCloser> format(udat_open(
        timeStyle, dateStyle, localeID.constData(), reinterpret_cast<const UChar*>(zone.utf16()),
        static_cast<int32_t>(zone.size()), pattern.isEmpty() ? nullptr : reinterpret_cast<const UChar*>(pattern.utf16()),
        pattern.isEmpty() ? 0 : static_cast<int32_t>(pattern.size()), &status));
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    const UDate when = static_cast<UDate>(now.toMSecsSinceEpoch());
    QString result(64, Qt::Uninitialized);
    int32_t length = udat_format(format.get(), when, reinterpret_cast<UChar*>(result.data()),
                                 static_cast<int32_t>(result.size()), nullptr, &status);
    // On overflow ICU returns the length it needs. The status must be reset first, since ICU calls
    // do nothing when handed a failed status. A text of 80 units fails in the 64-unit buffer,
    // which then grows to 80 for the second call.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        result.resize(length);
        length = udat_format(format.get(), when, reinterpret_cast<UChar*>(result.data()),
                             static_cast<int32_t>(result.size()), nullptr, &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    // The buffer was created uninitialized, so whatever lies beyond the written length must be
    // dropped.
    result.truncate(length);
    return result;
}

struct Formatted {
    QString dateTime;
    QString date;
    QString time;
    QString day;
};

Formatted formatNow(const QDateTime& now, const QLocale& locale, const QTimeZone& timeZone)
{
    // Only the Qt fallbacks use this converted time; ICU gets the original instant and applies the
    // zone itself. The fallbacks are evaluated even when ICU succeeds, because value_or takes its
    // argument ready-made.
    const QDateTime local = now.toTimeZone(timeZone);
    return Formatted {
        formatWithICU(UDAT_SHORT, UDAT_MEDIUM, {}, now, locale, timeZone)
            .value_or(locale.toString(local, QLocale::ShortFormat)),
        formatWithICU(UDAT_NONE, UDAT_MEDIUM, {}, now, locale, timeZone)
            .value_or(locale.toString(local.date(), QLocale::ShortFormat)),
        formatWithICU(UDAT_SHORT, UDAT_NONE, {}, now, locale, timeZone)
            .value_or(locale.toString(local.time(), QLocale::ShortFormat)),
        formatWithICU(UDAT_PATTERN, UDAT_PATTERN, QStringLiteral("EEEE"), now, locale, timeZone)
            .value_or(locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat)),
    };
}

} // namespace

namespace SnippetRenderer {

ExpandedSnippet render(const QString& text, const std::optional<QString>& clipboard, const QDateTime& now,
                       const QLocale& locale, const QTimeZone& timeZone)
{
    static const QString datetimeTag = QStringLiteral("{datetime}");
    static const QString dateTag = QStringLiteral("{date}");
    static const QString timeTag = QStringLiteral("{time}");
    static const QString dayTag = QStringLiteral("{day}");
    static const QString clipboardTag = QStringLiteral("{clipboard}");
    static const QString uuidTag = QStringLiteral("{uuid}");
    static const QString cursorTag = QStringLiteral("{cursor}");

    // Filled by the first date or time placeholder and reused by later ones, so text without any
    // opens no ICU formatter.
    std::optional<Formatted> formatted;
    const auto dates = [&]() -> const Formatted& {
        if (!formatted)
            formatted = formatNow(now, locale, timeZone);
        return *formatted;
    };

    // One pass over the snippet's own text: what a placeholder inserts is never scanned again.
    QString result;
    result.reserve(text.size());
    // An offset into the result, not into the snippet's text. It stays valid because the result
    // only grows at its end.
    std::optional<qsizetype> cursor;
    qsizetype index = 0;
    while (index < text.size()) {
        const qsizetype brace = text.indexOf(QLatin1Char('{'), index);
        if (brace < 0) {
            result.append(QStringView(text).mid(index));
            break;
        }
        result.append(QStringView(text).mid(index, brace - index));
        const QStringView rest = QStringView(text).mid(brace);
        // On a match, moves the scan past the tag. Tags are matched with their closing brace and
        // exact case, so {date} cannot match the start of {datetime}.
        const auto take = [&](const QString& tag) {
            if (!rest.startsWith(tag))
                return false;
            index = brace + tag.size();
            return true;
        };
        if (take(datetimeTag))
            result.append(dates().dateTime);
        else if (take(dateTag))
            result.append(dates().date);
        else if (take(timeTag))
            result.append(dates().time);
        else if (take(dayTag))
            result.append(dates().day);
        else if (take(clipboardTag))
            result.append(clipboard.value_or(QString()));
        else if (take(uuidTag))
            result.append(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
        else if (take(cursorTag)) {
            // The first marker sets the caret; later ones are removed from the text without
            // effect.
            if (!cursor)
                cursor = result.size();
        } else {
            // A brace that opens no known tag is kept as text and the scan resumes right after it,
            // so "{{date}" gives "{" followed by the date.
            result.append(QLatin1Char('{'));
            index = brace + 1;
        }
    }
    // Counted in characters over the finished text, so replacements after the marker are included:
    // "({cursor})" gives 1, and a marker at the very end gives 0.
    const int offset = cursor ? int(Graphemes::count(QStringView(result).sliced(*cursor))) : 0;
    return ExpandedSnippet { result, offset };
}

} // namespace SnippetRenderer
