#pragma once

#include <QCalendar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// A file search typed in plain words ("pdfs over 2 mb from last week"): name terms, size bounds,
// a kind, a range of change dates and a sort order. Parsing is pure and never fails.
struct FileQuery {
    enum class Kind { pdf, image, video, audio, document, folder, app, archive, screenshot, code };
    enum class SortOrder { newest, largest };

    QStringList nameTerms;
    std::optional<qint64> minBytes;               // inclusive
    std::optional<qint64> maxBytes;               // inclusive
    std::optional<Kind> kind;
    std::optional<QDateTime> modifiedAfter;       // inclusive, UTC
    std::optional<QDateTime> modifiedBefore;      // exclusive, UTC
    SortOrder sort = SortOrder::newest;

    // Dates are counted in whole days of `calendar` in `zone`, from the start of the day holding `now`.
    static FileQuery parse(const QString& text, const QDateTime& now,
                           const QTimeZone& zone = QTimeZone::systemTimeZone(), QCalendar calendar = QCalendar());
    // One size phrase ("over 1.5 gb") as bytes; sizes beyond the 64-bit range clamp to its maximum.
    static std::optional<qint64> bytes(const QString& phrase);

    // The query as a metadata-query predicate in the predicate format language.
    QString predicate() const;
    // "Pdfs · named “tax” · over 2 MB · changed since Mar 3, 2025"; empty for an empty query.
    QString summary() const;
    bool isEmpty() const;

    static const QList<Kind>& allKinds();

    friend bool operator==(const FileQuery&, const FileQuery&) = default;
};

// The case name ("pdf", "screenshot", ...).
QString toString(FileQuery::Kind kind);
std::optional<FileQuery::Kind> fileKindFromString(const QString& text);
