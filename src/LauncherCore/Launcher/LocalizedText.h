#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Texts of the launcher's rows written the way the user's locale writes them.
namespace LocalizedText {

// A date relative to now in words, the largest whole unit first, with the named forms where the
// locale has them: "now", "5 minutes ago", "yesterday", "last week", "in 2 hours".
QString relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

// An amount of money in the locale's currency style ("€90.00" for EUR in en_US); nothing when
// the code is not a currency the formatter knows.
std::optional<QString> currency(double amount, const QString& code, const QLocale& locale = QLocale());

// A memory size with binary units ("12.5 MB").
QString memory(qint64 bytes, const QLocale& locale = QLocale());

// Trims spaces (every Unicode space separator) and tabs at both ends; line breaks stay.
QString trimmedSpaces(const QString& text);

} // namespace LocalizedText
