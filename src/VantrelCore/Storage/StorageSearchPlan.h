#pragma once

#include "VantrelCore/Storage/SearchQuery.h"

#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <optional>

// A search query parsed into terms matched against names and filters on kind, extension,
// folder, size, date and hidden items; and the scoring of one record against it.
class StorageSearchPlan {
public:
    explicit StorageSearchPlan(const SearchQuery& query, const QDateTime& now = QDateTime::currentDateTimeUtc());

    QStringList terms;
    QSet<FileKind> kinds;
    QSet<QString> extensions;
    QStringList pathTerms;
    qint64 minimumBytes = 0;
    std::optional<qint64> maximumBytes;
    std::optional<QDateTime> modifiedAfter;
    std::optional<QDateTime> modifiedBefore;
    bool hiddenOnly = false;

    // Splits on whitespace outside quotation marks; the marks are dropped.
    static QStringList tokenize(QStringView text);
    // Applies ">N" or "<N" (N a byte count) to the bounds; false when the token is no size.
    static bool applySizeToken(QStringView token, qint64& minimum, std::optional<qint64>& maximum);
    // "1.5gb", "20mb", "2048": decimal units; none for what is not a finite count that fits.
    static std::optional<qint64> parseByteCount(QStringView text);
    static std::optional<FileKind> kind(QStringView named);

    // Case and diacritics folded in the current locale: "Résumé" and "resume" fold alike.
    static QString fold(QStringView text);

    // None when the record does not match. `foldedName` and `foldedPath` are fold() of the
    // record's name and path (the snapshot keeps them, so a search folds nothing per record).
    // `isDeveloperPath`, when known, is isDeveloperStorage() of the folded path.
    std::optional<int> score(const FileRecord& record, QStringView foldedName, QStringView foldedPath,
        std::optional<bool> isDeveloperPath = std::nullopt) const;
    std::optional<int> score(const FileRecord& record) const;

    // Maximal runs of letters, numbers and full stops.
    static QList<QStringView> words(QStringView name);
    static bool isWordCharacter(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < 0x80)
            return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.';
        return c.isLetterOrNumber() || c.isMark();
    }
    using WordList = QVarLengthArray<QStringView, 32>;
    static void words(QStringView name, WordList& into);
    // Levenshtein distance, none once it must exceed `limit`.
    static std::optional<int> boundedEditDistance(QStringView a, QStringView b, int limit);

    static const QString developerStorageMarker;
    static constexpr std::array<QStringView, 9> developerFragments = { u"developer", u"node_modules", u".npm", u".nvm",
        u"pnpm", u".cargo", u".rustup", u".gradle", u"deriveddata" };
    // Whether a folded path lies in developer storage (package caches, toolchains, build data).
    static bool isDeveloperStorage(QStringView foldedPath);

private:
    bool passesFilters(const FileRecord& record, QStringView foldedPath, std::optional<bool> isDeveloperPath) const;
    QString m_phrase;
};
